// A codec plug-in of another version, for maptool_e2e_test.cpp: the programs must not use it (its
// entry points are null, so a use would crash).
#include "display/picture_codec.h"

extern "C" {
extern const char solmark_picture_codec_version[];
const char solmark_picture_codec_version[] = "0.9-other";

extern const display::PictureCodec solmark_picture_codec;
const display::PictureCodec solmark_picture_codec = {nullptr, nullptr};
}
