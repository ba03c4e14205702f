#include "app/command_table.h"

#include <exception>
#include <memory>

namespace veloro::app {
namespace {

Result<std::string> run(const CommandBody& body, CommandContext& context, const std::string& name,
                        const nlohmann::json& args) {
  try {
    CommandResult result = body(context, Args(name, args));
    if (!result) return fail(result.error());
    return result.value().dump();
  } catch (const ArgumentError& e) {
    return fail(e.what());
  } catch (const std::exception& e) {
    return fail("comando '" + name + "' falhou: " + e.what());
  }
}

}  // namespace

void CommandTable::main(std::string name, CommandBody body) {
  entries_.insert_or_assign(std::move(name), Entry{Where::main, std::move(body)});
}

void CommandTable::pool(std::string name, CommandBody body) {
  entries_.insert_or_assign(std::move(name), Entry{Where::pool, std::move(body)});
}

void CommandTable::dispatch(shell::Shell& shell, shell::CommandCall call, shell::Responder respond) {
  const auto it = entries_.find(call.name);
  if (it == entries_.end()) {
    respond(fail("comando desconhecido: '" + call.name + "'"));
    return;
  }
  if (!call.args.is_object()) {
    respond(fail("comando '" + call.name + "': os argumentos devem ser um objeto JSON"));
    return;
  }
  const Entry& entry = it->second;
  if (entry.where == Where::main) {
    CommandContext context{shell, std::move(call.caller), states_, platform_};
    respond(run(entry.body, context, call.name, call.args));
    return;
  }
  auto shared = std::make_shared<shell::CommandCall>(std::move(call));
  pool_.submit([this, &shell, &body = entry.body, shared, respond = std::move(respond)] {
    CommandContext context{shell, shared->caller, states_, platform_};
    respond(run(body, context, shared->name, shared->args));
  });
}

}  // namespace veloro::app
