// The application shell as the back end uses it: build the application from a
// Builder with a launcher of the platform, then reach it through AppHandle.
#pragma once

#include "shell/app_handle.hpp"
#include "shell/builder.hpp"
#include "shell/error.hpp"
#include "shell/invoke.hpp"
#include "shell/window.hpp"
