/*
 * Bodies of the page's slow commands and the JSON the page receives. Each job turns a netcore call
 * into a CommandResult, turning netcore errors into text with error_text. The *_json functions
 * write fields in a fixed order through a JSON writer and return its compact text.
 */
#include "app/slow_commands.hpp"

#include "app/switcher.hpp"
#include "netcore/apply_request.hpp"
#include "netcore/exec.hpp"
#include "netcore/json/writer.hpp"
#include "netcore/record_fields.hpp"

namespace app {

CommandResult<std::vector<std::string>> preview_plan_job(const netcore::Profile& profile) {
  // The profile becomes an apply request and is planned into commands without running them; each
  // command becomes its display line. A refused plan returns its error text.
  auto plan = netcore::plan_commands(netcore::request_from_profile(profile));
  if (!plan) return std::unexpected(error_text(std::move(plan.error())));
  std::vector<std::string> lines;
  for (const netcore::CommandSpec& command : *plan)
    lines.push_back(netcore::command_display(command));
  return lines;
}

CommandResult<std::monostate> apply_profile_job(shell::AppHandle& app, const netcore::Uuid& id) {
  // Applies through the switcher with the manual trigger; success carries no value, which the page
  // receives as null.
  auto applied = switcher_apply(app, id, kTriggerManual);
  if (!applied) return std::unexpected(std::move(applied.error()));
  return std::monostate{};
}

CommandResult<std::vector<netcore::Adapter>> list_adapters_job() {
  auto adapters = netcore::enumerate_adapters();
  if (!adapters) return std::unexpected(error_text(std::move(adapters.error())));
  return std::move(*adapters);
}

CommandResult<std::vector<netcore::DiagCheck>> run_diagnostics_job(
    const std::optional<std::string>& gateway) {
  // The diagnosis result is returned as it stands.
  return netcore::diagnose_connection(gateway);
}

std::string adapters_json(std::span<const netcore::Adapter> adapters) {
  netcore::json::Writer writer;
  writer.begin_array();
  for (const netcore::Adapter& adapter : adapters) {
    writer.begin_object();
    writer.key("name");
    writer.string(adapter.name);
    writer.key("displayName");
    writer.string(adapter.displayName);
    writer.key("mac");
    // An absent MAC or gateway is written as null, and an empty address list as [].
    netcore::write_optional_string(writer, adapter.mac);
    writer.key("kind");
    writer.string(netcore::adapter_kind_text(adapter.kind));
    writer.key("up");
    writer.boolean(adapter.up);
    writer.key("ipv4");
    writer.string_array(adapter.ipv4);
    writer.key("gateway");
    netcore::write_optional_string(writer, adapter.gateway);
    writer.key("dns");
    writer.string_array(adapter.dns);
    writer.end_object();
  }
  writer.end_array();
  return writer.take();
}

std::string diag_checks_json(std::span<const netcore::DiagCheck> checks) {
  netcore::json::Writer writer;
  writer.begin_array();
  for (const netcore::DiagCheck& check : checks) {
    writer.begin_object();
    writer.key("name");
    writer.string(check.name);
    writer.key("ok");
    writer.boolean(check.ok);
    writer.key("ms");
    // A check without a time writes null; a time is written in full as an unsigned integer, up to
    // the largest 64-bit value.
    if (check.ms) {
      writer.unsigned_integer(*check.ms);
    } else {
      writer.null();
    }
    writer.key("detail");
    writer.string(check.detail);
    writer.end_object();
  }
  writer.end_array();
  return writer.take();
}

std::string strings_json(std::span<const std::string> texts) {
  netcore::json::Writer writer;
  writer.string_array(texts);
  return writer.take();
}

}  // namespace app
