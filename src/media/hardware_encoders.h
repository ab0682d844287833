#pragma once

#include <QString>
#include <memory>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/hwcontext.h>
}

struct AVCodec;

namespace orv {

struct DeviceFreer {
  void operator()(AVBufferRef *device) const { av_buffer_unref(&device); }
};
using HardwareDevicePtr = std::unique_ptr<AVBufferRef, DeviceFreer>;

// An encoder that runs on a graphics device: which device it needs and whether it takes its
// pictures in the device's memory (then they are uploaded through the filters).
struct HardwareEncoding {
  AVHWDeviceType Device = AV_HWDEVICE_TYPE_NONE;
  const char *Label = "";       // as the output window lists it: "VAAPI", "NVENC", "QSV"
  bool UploadsPictures = false; // takes only pictures in device memory
};

// None (Device NONE) for an encoder that runs on the processor.
HardwareEncoding HardwareEncodingOf(const QString &encoderName);

// Opens the device a hardware encoder needs; null with a message that says what the user can
// do when there is none. Never used for an encoder that runs on the processor.
HardwareDevicePtr OpenHardwareDevice(const QString &encoderName, QString &error);

// Empty when encoderName runs on the processor or its device opens; else why it cannot be used,
// for a refusal before anything is converted.
QString HardwareEncoderRefusal(const QString &encoderName, const QString &softwareEncoder);

} // namespace orv
