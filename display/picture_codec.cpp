// The stand-in for the codec plug-in: the codec linked into the program, else the plug-in's.
#include "display/picture_codec.h"

#include <cstring>

#include "display/backend_plugin.h"
#include "platform/plugin.h"

// Defined only where the codec's code is linked into the program itself.
extern "C" {
[[gnu::weak]] extern const display::PictureCodec solmark_picture_codec;
}

namespace display {
namespace {

struct LoadedCodec {
  const PictureCodec* codec = nullptr;
  std::string reason;
};

LoadedCodec Load() {
  LoadedCodec loaded;
  if (&solmark_picture_codec != nullptr) {
    loaded.codec = &solmark_picture_codec;
    return loaded;
  }
  platform::Plugin* plugin = platform::Plugin::Load(kCodecPluginFile, &loaded.reason);
  if (plugin == nullptr) return loaded;
  const auto* version =
      static_cast<const char*>(plugin->Symbol(SOLMARK_PICTURE_CODEC_VERSION_SYMBOL, &loaded.reason));
  if (version == nullptr) return loaded;
  // A plug-in of another version may lay out the types it shares with the program differently.
  if (BackendPluginVersion() != version) {
    loaded.reason = std::string(kCodecPluginFile) + " is of version " +
                    std::string(version, strnlen(version, 40)) + ", not " +
                    std::string(BackendPluginVersion());
    return loaded;
  }
  loaded.codec =
      static_cast<const PictureCodec*>(plugin->Symbol(SOLMARK_PICTURE_CODEC_SYMBOL, &loaded.reason));
  return loaded;
}

}  // namespace

const PictureCodec* LoadPictureCodec(std::string* reason) {
  static const LoadedCodec loaded = Load();
  if (loaded.codec == nullptr && reason != nullptr) *reason = loaded.reason;
  return loaded.codec;
}

}  // namespace display
