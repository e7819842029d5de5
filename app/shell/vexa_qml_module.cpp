#include "shell/vexa_qml_module.h"

#include <QCoroQml>
#include <QQmlEngine>

using namespace Qt::Literals::StringLiterals;

void qml_register_types_Vexa();

namespace vexa {

void registerVexaQmlModule(QQmlEngine *engine)
{
    static const bool registered = [] {
        qml_register_types_Vexa();
        QCoro::Qml::registerTypes();
        return true;
    }();
    Q_UNUSED(registered);
    // Qt 6.4 does not yet search the module resource prefix by default.
    if (engine && !engine->importPathList().contains(u"qrc:/qt/qml"_s))
        engine->addImportPath(u"qrc:/qt/qml"_s);
}

} // namespace vexa
