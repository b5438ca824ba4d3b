// mirevo: the desktop window that drives torvane.
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QScreen>

#include "desktop/mirevo_app.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Mirevo");
  QGuiApplication::setDesktopFileName("mirevo");
  // The installed icon theme first; beside an installed or a build-tree program, the icon file.
  QString icon_file = QApplication::applicationDirPath() + "/../share/icons/hicolor/256x256/apps/mirevo.png";
  if (!QFile::exists(icon_file)) icon_file = MIREVO_SOURCE_ICON;
  QApplication::setWindowIcon(QIcon::fromTheme("mirevo", QIcon(icon_file)));
  mirevo::MirevoApp window(mirevo::real_agent_location());
  // Where the last session left it; the first time maximised, and where the platform has no
  // maximised state, covering the screen instead.
  if (window.restore_window_geometry()) {
    window.show();
  } else {
    if (QScreen* screen = window.screen()) window.setGeometry(screen->availableGeometry());
    window.showMaximized();
  }
  return app.exec();
}
