/*
 * Checks how an encoder's name maps to a hardware device type and to whether it uploads pictures.
 * It also checks the message given when a device cannot be opened. Names such as libx264, or a
 * bare device name, map to no device.
 */
#include <gtest/gtest.h>

#include "media/hardware_encoders.h"

namespace orv {
namespace {

TEST(HardwareEncodersTest, EncodersAreKnownByTheirDevice) {
  const struct {
    const char *encoder;
    AVHWDeviceType device;
    bool uploads;
  } cases[] = {
      {"h264_vaapi", AV_HWDEVICE_TYPE_VAAPI, true}, {"hevc_vaapi", AV_HWDEVICE_TYPE_VAAPI, true},
      {"h264_nvenc", AV_HWDEVICE_TYPE_CUDA, false}, {"hevc_qsv", AV_HWDEVICE_TYPE_QSV, false},
      {"libx264", AV_HWDEVICE_TYPE_NONE, false},    {"vaapi", AV_HWDEVICE_TYPE_NONE, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.encoder);
    const HardwareEncoding hw = HardwareEncodingOf(c.encoder);
    EXPECT_EQ(hw.Device, c.device);
    EXPECT_EQ(hw.UploadsPictures, c.uploads);
  }
  // When the encoder is the same as the fallback, there is nothing to refuse.
  EXPECT_TRUE(HardwareEncoderRefusal("libx264", "libx264").isEmpty());
}

// What a machine without the device gets: a message naming the encoder and its device.
TEST(HardwareEncodersTest, WithoutTheDeviceTheEncoderIsRefusedClearly) {
  for (const char *encoder : {"h264_vaapi", "h264_nvenc", "h264_qsv"}) {
    SCOPED_TRACE(encoder);
    QString error;
    // A machine that has the device cannot show the refusal, so that encoder is skipped.
    if (OpenHardwareDevice(encoder, error)) continue; // this machine has it
    EXPECT_TRUE(error.startsWith("The hardware encoder ")) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("(%1) cannot be used: no ").arg(encoder)))
        << error.toStdString();
    EXPECT_TRUE(HardwareEncoderRefusal(encoder, "libx264")
                    .endsWith("Choose \"Auto\" to encode with libx264."));
  }
}

} // namespace
} // namespace orv
