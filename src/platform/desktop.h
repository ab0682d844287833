#pragma once

#include <QString>
#include <QUrl>

namespace orv {

// Hands things to the desktop: web pages and mail to their handlers, folders and files to the
// file manager. Every call returns at once; false when nothing could take it.
class Desktop {
public:
  virtual ~Desktop() = default;
  virtual bool OpenUrl(const QUrl &url);
  virtual bool OpenFolder(const QString &folder);
  // Shows the file selected in the file manager; opens its folder where that is not offered.
  virtual bool RevealFile(const QString &file);
};

// The power interface: restart and shut down the computer. Tests use FakePower and must
// never reach SystemPower.
class Power {
public:
  virtual ~Power() = default;
  virtual bool Restart() = 0;
  virtual bool PowerOff() = 0;
};

// Asks the login manager over the system bus, as a desktop session's own menu would.
class SystemPower : public Power {
public:
  bool Restart() override;
  bool PowerOff() override;
};

class FakePower : public Power {
public:
  int restarts = 0;
  int powerOffs = 0;
  bool Restart() override {
    ++restarts;
    return true;
  }
  bool PowerOff() override {
    ++powerOffs;
    return true;
  }
};

} // namespace orv
