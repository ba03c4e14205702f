#include "shell/gtk/shortcuts.h"

#include "shell/accelerator.h"

#include <keybinder.h>

namespace veloro::shell::gtk {

void init_shortcuts() { keybinder_init(); }

Shortcuts::~Shortcuts() {
  for (const auto& [accelerator, binding] : bindings_) release(*binding);
}

void Shortcuts::on_key(const char*, void* data) {
  const auto& binding = *static_cast<Binding*>(data);
  binding.owner->fire_(binding.label, binding.accelerator);
}

void Shortcuts::release(const Binding& binding) {
  keybinder_unbind(binding.keystring.c_str(), on_key);
}

Status Shortcuts::add(const std::string& label, const std::string& accelerator) {
  if (!enabled_) return fail("os atalhos globais não estão habilitados neste app");
  if (const auto it = bindings_.find(accelerator); it != bindings_.end()) {
    if (it->second->label == label) return {};
    return fail("o atalho " + accelerator + " já está registrado por outra janela");
  }
  auto keystring = to_gtk_accelerator(accelerator);
  if (!keystring) return fail(keystring.error());
  auto binding = std::make_unique<Binding>(Binding{this, label, accelerator, keystring.value()});
  if (!keybinder_bind_full(binding->keystring.c_str(), on_key, binding.get(), nullptr)) {
    return fail("não foi possível registrar o atalho " + accelerator + " (já em uso por outro programa?)");
  }
  bindings_.emplace(accelerator, std::move(binding));
  return {};
}

Status Shortcuts::remove(const std::string& label, const std::string& accelerator) {
  const auto it = bindings_.find(accelerator);
  if (it == bindings_.end() || it->second->label != label) {
    return fail("o atalho " + accelerator + " não está registrado por esta janela");
  }
  release(*it->second);
  bindings_.erase(it);
  return {};
}

void Shortcuts::drop_window(const std::string& label) {
  for (auto it = bindings_.begin(); it != bindings_.end();) {
    if (it->second->label == label) {
      release(*it->second);
      it = bindings_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace veloro::shell::gtk
