#pragma once

class QQmlEngine;

namespace vexa {

// Makes the QML module "Vexa" and QCoro's task type known to a QML engine.
// Idempotent per engine; the types themselves are registered once per process.
void registerVexaQmlModule(QQmlEngine *engine);

} // namespace vexa
