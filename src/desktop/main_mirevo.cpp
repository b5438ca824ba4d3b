// mirevo: the desktop window that drives torvane.
#include <QApplication>
#include <QScreen>

#include "desktop/mirevo_app.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Mirevo");
  mirevo::MirevoApp window(mirevo::real_agent_location());
  // Opens maximised; where the platform has no maximised state, it covers the screen instead.
  if (QScreen* screen = window.screen()) window.setGeometry(screen->availableGeometry());
  window.showMaximized();
  return app.exec();
}
