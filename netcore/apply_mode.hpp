// The privileged one-shot mode: `--apply PAYLOAD [--result FILE]` reads one
// apply request from the command line, applies it and exits 0 or 1.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "netcore/apply_request.hpp"

namespace netcore {

// The request as compact JSON in URL-safe Base64 without padding.
std::string encode_apply_payload(const ApplyRequest& request);
// Strict decoding: any character outside the alphabet, a length of 1 modulo 4
// or data-less bits set refuse the payload.
Result<ApplyRequest> decode_apply_payload(std::string_view payload);

// Runs the mode with the whole argument list (program path first). Starts no
// logger and nothing else. A result file it makes gets the invoker's umask,
// when the process's own is no longer that.
int apply_main(const std::vector<std::string>& args,
               std::optional<mode_t> invoker_umask = std::nullopt);

}  // namespace netcore
