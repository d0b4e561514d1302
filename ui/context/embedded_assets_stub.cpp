// Temporary: an empty asset table until the page build is wired in.
#include "ui/context/assets.hpp"

namespace ui {

AssetTable embedded_assets() {
  return {};
}

}  // namespace ui
