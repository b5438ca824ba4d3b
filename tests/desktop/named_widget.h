#pragma once
// The window's widgets as the tests reach them: by object name, and driven as a person would.
#include <QAbstractButton>
#include <QObject>
#include <QString>
#include <QtTest>

namespace mirevo::testing {

/// The child of `parent` named `name`. A missing one ends the test program at once, naming it:
/// every test after it would only fail less clearly.
template <typename T = QWidget>
T* named(const QObject& parent, const QString& name) {
  T* found = parent.findChild<T*>(name);
  if (!found)
    qFatal("no %s named \"%s\" in %s", T::staticMetaObject.className(), qPrintable(name),
           qPrintable(parent.objectName().isEmpty() ? QString(parent.metaObject()->className()) : parent.objectName()));
  return found;
}

/// A check box or radio button pressed from the keyboard, as a person would.
inline void press(QAbstractButton* button) { QTest::keyClick(button, Qt::Key_Space); }

}  // namespace mirevo::testing
