// Every host command the pages may call, with what it takes and what it
// answers. The host's `src/commands/register.cpp` is the list on the other
// side; a command added there is added here, so a misspelt name or a wrong
// argument is a type error rather than a refusal at run time.

type NoArgs = Record<string, never>;

interface Command<Args, Answer> {
  args: Args;
  answer: Answer;
}

// What the host reports of a window kept out of screen capture.
export type HostStealthState = "excluded" | "degraded" | "unsupported";

// One region of the overlay that receives the pointer, in CSS pixels.
export interface InteractiveRect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface Commands {
  set_stealth: Command<{ enabled: boolean }, HostStealthState>;
  get_stealth_state: Command<NoArgs, HostStealthState | null>;
  toggle_click_through: Command<{ enabled: boolean }, null>;
  set_interactive_rects: Command<{ rects: InteractiveRect[] }, null>;
  set_pointer_lock: Command<{ locked: boolean }, null>;
  login_complete: Command<NoArgs, null>;
  open_external: Command<{ url: string }, null>;
  open_checkout_window: Command<{ url: string }, HostStealthState>;
  close_checkout_window: Command<NoArgs, null>;
  open_group_window: Command<{ grupoId: string; nome: string }, null>;
  show_groups_window: Command<NoArgs, null>;
  is_logged_in: Command<NoArgs, boolean>;
  show_overlay: Command<NoArgs, null>;
  start_session: Command<NoArgs, { mode: "record"; started_at_ms: number }>;
  end_session: Command<NoArgs, { duration_ms: number; summary_mock: string }>;
  start_capture: Command<NoArgs, null>;
  stop_capture: Command<NoArgs, null>;
  stt_local_transcribe: Command<
    { request: { pcm: number[]; sampleRateHz: number } },
    { text: string; confidence: number; lang: string | null; isStub: boolean }
  >;
  start_windows_dictation: Command<NoArgs, null>;
  is_dictation_available: Command<NoArgs, boolean>;
  is_software_rendering: Command<NoArgs, boolean>;
  set_view_bounds: Command<{ bounds: { x: number; y: number; w: number; h: number } }, null>;
  capture_screenshot_mock: Command<NoArgs, { mock_note: string }>;
}

export type CommandName = keyof Commands;
export type CommandArgs<K extends CommandName> = Commands[K]["args"];
export type CommandAnswer<K extends CommandName> = Commands[K]["answer"];

// A command that takes nothing is called with its name alone.
export type CommandArgList<K extends CommandName> = CommandArgs<K> extends NoArgs ? [] : [CommandArgs<K>];
