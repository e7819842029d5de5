pragma Singleton
import QtQuick
import Vexa

// Every translated text of a view goes through qy(): the binding then
// depends on the language's revision and follows a change at once.
QtObject {
    readonly property int revision: AppLanguage.revision

    function qy(text) {
        return revision >= 0 ? AppLanguage.qyText(text) : text
    }

    function genre(name) {
        return revision >= 0 ? AppLanguage.qyGenre(name) : name
    }
}
