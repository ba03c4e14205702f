#include "commands/register.h"

#include "audio_bridge/capture_commands.h"
#include "commands/checkout.h"
#include "commands/click_through.h"
#include "commands/dictation.h"
#include "commands/external.h"
#include "commands/group_window.h"
#include "commands/groups_list_window.h"
#include "commands/rendering.h"
#include "commands/screenshot.h"
#include "commands/session.h"
#include "commands/sign_in.h"
#include "commands/stealth.h"

namespace veloro::commands {

void register_all(app::CommandTable& table) {
  table.main("set_stealth", set_stealth);
  table.main("get_stealth_state", get_stealth_state);
  table.main("toggle_click_through", toggle_click_through);
  table.main("set_interactive_rects", set_interactive_rects);
  table.main("set_pointer_lock", set_pointer_lock);
  table.main("login_complete", login_complete);
  table.main("open_external", open_external);
  table.main("open_checkout_window", open_checkout_window);
  table.main("close_checkout_window", close_checkout_window);
  table.main("open_group_window", open_group_window);
  table.main("show_groups_window", show_groups_window);
  table.main("is_logged_in", is_logged_in);
  table.main("show_overlay", show_overlay);
  table.pool("start_session", start_session);
  table.pool("end_session", end_session);
  table.main("start_capture", audio_bridge::start_capture);
  table.main("stop_capture", audio_bridge::stop_capture);
  table.main("stt_local_transcribe", audio_bridge::stt_local_transcribe);
  table.main("start_windows_dictation", start_windows_dictation);
  table.main("is_dictation_available", is_dictation_available);
  table.pool("is_software_rendering", is_software_rendering);
  table.main("set_view_bounds", set_view_bounds);
  table.main("capture_screenshot_mock", capture_screenshot_mock);
}

}  // namespace veloro::commands
