#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace vexa {

// Held while the program itself takes the focus away from its window: a
// native dialog of its own (a file picker) or a link or file handed to the
// system. The parental boundary does not lock for a loss of focus that
// starts while a guard is held or shortly after one was released, until the
// window is in front again; hiding or minimising the window still locks.
//
// C++: a guard on the stack for the length of the hand-over. QML:
// `ParentalLeaveGuard { active: picker.visible }`. Interface thread only.
class ParentalLeaveGuard : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    // How long after the last release a loss of focus still counts as the
    // hand-over's: the system takes a moment to bring up the other window.
    static constexpr int kDefaultGraceMs = 3000;

    explicit ParentalLeaveGuard(QObject *parent = nullptr);
    ~ParentalLeaveGuard() override;

    bool active() const { return m_active; }
    void setActive(bool active);

    // Whether a loss of focus now belongs to a hand-over.
    static bool excuses();
    static void setGraceMs(int ms);

Q_SIGNALS:
    void activeChanged();

private:
    bool m_active = false;
};

} // namespace vexa
