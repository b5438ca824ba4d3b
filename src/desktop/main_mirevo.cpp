// mirevo: the desktop window that drives torvane.
#include <QApplication>
#include <QScreen>

#include "desktop/mirevo_app.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Mirevo");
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
