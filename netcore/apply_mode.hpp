// The privileged one-shot mode: `--apply PAYLOAD [--result FILE]` reads one
// apply request from the command line, applies it and exits 0 or 1.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "netcore/apply_request.hpp"
#include "netcore/result_file.hpp"

namespace netcore {

// The request as compact JSON in URL-safe Base64 without padding.
std::string encode_apply_payload(const ApplyRequest& request);
// Strict decoding: any character outside the alphabet, a length of 1 modulo 4
// or data-less bits set refuse the payload.
Result<ApplyRequest> decode_apply_payload(std::string_view payload);

// What the mode knows of whoever started it, read before its clean start
// (reset_process_state) took it away.
struct Invoker {
  std::optional<mode_t> umask;
  std::optional<CallingUser> user;
};

// Runs the mode with the whole argument list (program path first). Starts no
// logger and nothing else. A result file it makes is written as the calling
// user, and a new one gets the invoker's umask.
int apply_main(const std::vector<std::string>& args, const Invoker& invoker = {});

}  // namespace netcore
