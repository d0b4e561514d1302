/*
 * Implements the privileged one-shot apply mode. A request is written as JSON, coded in URL-safe
 * unpadded Base64 with libsodium, and decoded in reverse before `read_apply_request`. `apply_main`
 * picks the payload and the result path out of the arguments, then decodes and applies the
 * request. On failure it prints the message to standard error and, when a result path was given,
 * writes it there.
 */
#include "netcore/apply_mode.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace netcore {

std::string encode_apply_payload(const ApplyRequest& request) {
  const std::string json = write_apply_request(request);
  const int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  // The encoded length includes the terminating NUL, which is why the string is cut at `strlen`
  // afterwards.
  std::string out(sodium_base64_encoded_len(json.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(json.data()),
                    json.size(), variant);
  out.resize(std::strlen(out.c_str()));
  return out;
}

Result<ApplyRequest> decode_apply_payload(std::string_view payload) {
  // Every 4 characters decode to at most 3 bytes, and the extra 3 cover a partial final group.
  std::string bytes(payload.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // The null ignore set means no character is skipped, so whitespace or newlines refuse the
  // payload.
  const int decoded = sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()),
                                        bytes.size(), payload.data(), payload.size(), nullptr,
                                        &length, &end, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  // Decoding must use every character; stopping early counts as invalid.
  if (decoded != 0 || end != payload.data() + payload.size()) {
    return invalid("payload no es base64 válido");
  }
  bytes.resize(length);
  return read_apply_request(bytes);
}

namespace {

// Only the first occurrence of the option counts. When the option is the last argument, there is
// no value.
std::optional<std::string> argument_after(const std::vector<std::string>& args,
                                          std::string_view option) {
  const auto found = std::find(args.begin(), args.end(), option);
  if (found == args.end() || found + 1 == args.end()) return std::nullopt;
  return *(found + 1);
}

}  // namespace

int apply_main(const std::vector<std::string>& args, const Invoker& invoker) {
  const auto payload = argument_after(args, "--apply");
  const auto result_path = argument_after(args, "--result");
  const Status applied = [&]() -> Status {
    if (!payload) return invalid("falta payload");
    auto request = decode_apply_payload(*payload);
    if (!request) return std::unexpected(request.error());
    return apply_request(*request);
  }();
  // Success writes nothing: standard error stays empty and the result file stays as it was.
  if (applied) return 0;
  const std::string message = error_message(applied.error());
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  // The result file is written only on failure. A refusal to write it is reported on standard
  // error, and the status stays 1.
  if (result_path) {
    if (const auto refused =
            write_result_file(*result_path, message, invoker.umask, invoker.user)) {
      std::fprintf(stderr, "%s\n", refused->c_str());
    }
  }
  return 1;
}

}  // namespace netcore
