// Images built from the releases in image/samples/, for tests. Link
// kelvora_image_text_sample to get them.
#pragma once

#include "image/FirmwareImage.h"

// image/samples/kv-text-sample.hex as a text-family (0xD721) image named
// "KV-TEXT-SAMPLE": 25 records, 0x0200..0x038F.
extern const FirmwareImage g_textSampleImage;
