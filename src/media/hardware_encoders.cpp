/*
 * Maps an encoder name's suffix to the graphics device it needs, opens that device through
 * libavutil, and turns a failure into a message for the user. Both OpenHardwareDevice and
 * HardwareEncoderRefusal classify through HardwareEncodingOf first; the refusal opens a device
 * only to test it.
 */
#include "media/hardware_encoders.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "media/av_error.h"

namespace orv {

HardwareEncoding HardwareEncodingOf(const QString &encoderName) {
  // Only the suffix is checked, so "h264_vaapi" gives VAAPI; of the three, only VAAPI uploads
  // pictures.
  if (encoderName.endsWith(QLatin1String("_vaapi"))) return {AV_HWDEVICE_TYPE_VAAPI, "VAAPI", true};
  if (encoderName.endsWith(QLatin1String("_nvenc"))) return {AV_HWDEVICE_TYPE_CUDA, "NVENC", false};
  if (encoderName.endsWith(QLatin1String("_qsv"))) return {AV_HWDEVICE_TYPE_QSV, "QSV", false};
  // Any other name, the empty one included, gets the default: no device.
  return {};
}

HardwareDevicePtr OpenHardwareDevice(const QString &encoderName, QString &error) {
  const HardwareEncoding hw = HardwareEncodingOf(encoderName);
  if (hw.Device == AV_HWDEVICE_TYPE_NONE) {
    error = QStringLiteral("'%1' is not a hardware encoder").arg(encoderName);
    return nullptr;
  }
  // The encoder is checked before the device so that a missing encoder is reported as such.
  if (!avcodec_find_encoder_by_name(encoderName.toUtf8().constData())) {
    error = QStringLiteral("The hardware encoder %1 (%2) is not in this program's libraries")
                .arg(QLatin1String(hw.Label), encoderName);
    return nullptr;
  }
  AVBufferRef *device = nullptr;
  const int rc = av_hwdevice_ctx_create(&device, hw.Device, nullptr, nullptr, 0);
  if (rc < 0) {
    error = QStringLiteral("The hardware encoder %1 (%2) cannot be used: no %3 device could be "
                           "opened (%4)")
                .arg(QLatin1String(hw.Label), encoderName,
                     QString::fromLatin1(av_hwdevice_get_type_name(hw.Device)), AvError(rc));
    return nullptr;
  }
  return HardwareDevicePtr(device);
}

QString HardwareEncoderRefusal(const QString &encoderName, const QString &softwareEncoder) {
  if (HardwareEncodingOf(encoderName).Device == AV_HWDEVICE_TYPE_NONE) return {};
  QString error;
  // The test device is released as soon as this statement ends; only whether it opened matters.
  if (OpenHardwareDevice(encoderName, error)) return {};
  return error + QStringLiteral(". Choose \"Auto\" to encode with %1.").arg(softwareEncoder);
}

} // namespace orv
