/*
 * Starts the program. It sets up the application and claims the single instance; when another copy
 * already runs, that copy gets this run's file arguments and this one quits. Otherwise it builds
 * every window, routes the instance's activation and file requests to the main window, shows the
 * splash and the main window, and runs the event loop. Environment variables can rename the
 * instance, skip the splash or quit right after start.
 */
#include <QApplication>
#include <QTimer>

#include "app/app_windows.h"
#include "app/main_window.h"
#include "core/version.h"
#include "media/library_check.h"
#include "platform/desktop.h"
#include "platform/memory.h"
#include "platform/single_instance.h"
#include "ui/artwork.h"
#include "ui/dialogs.h"

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  orv::QuietMediaLibraries();
  orv::ReturnLargeBlocksOnFree();
  QApplication::setApplicationName(orv::kAppTitle);
  QApplication::setApplicationDisplayName(orv::kAppTitle);
  QApplication::setApplicationVersion(orv::kVersion);

  // ORVANEL_INSTANCE_NAME keeps test runs apart from a program the user has open.
  QString instanceName = qEnvironmentVariable("ORVANEL_INSTANCE_NAME");
  if (instanceName.isEmpty()) instanceName = orv::kInstanceName;
  orv::SingleInstance instance(instanceName);
  // The running program comes forward and opens the files given here.
  if (!instance.Claim(orv::AppWindows::CommandLineFiles(QCoreApplication::arguments().mid(1))))
    return 0;

  orv::Artwork::ApplyTheme(app);
  orv::AppState state;
  orv::QtDialogs dialogs;
  orv::Desktop desktop;
  orv::SystemPower power;
  // Stays 1 when the main window found the media libraries unusable, because the event loop then
  // never runs.
  int exitCode = 1;
  {
    // Being in its own scope, the windows are destroyed before the state, dialogs, desktop and
    // power that they hold references to.
    orv::AppWindows windows(state, dialogs, desktop, power);
    if (windows.mainWindow->LibrariesLoaded()) {
      QObject::connect(&instance, &orv::SingleInstance::ActivationRequested, windows.mainWindow,
                       &orv::MainWindow::ForceForeground);
      QObject::connect(&instance, &orv::SingleInstance::FilesHanded, windows.mainWindow,
                       &orv::MainWindow::AddHandedFiles);
      if (!qEnvironmentVariableIsSet("ORVANEL_NO_SPLASH")) windows.RunSplash();
      windows.mainWindow->show();
      // For checking an installation: start whole, then leave at once.
      if (qEnvironmentVariableIsSet("ORVANEL_QUIT_AT_START"))
        QTimer::singleShot(0, &app, &QApplication::quit);
      exitCode = QApplication::exec();
    }
  }
  return exitCode;
}
