/*
 * Holds the interface texts as constant arrays of UTF-16 literals and turns them, on first use,
 * into Qt containers for lookup. Three accessors share the pattern: each builds a function-local
 * static once and afterwards hands out the same const reference. Two of them read kRows, one as a
 * hash from Turkish text to its four translations and one as a list that keeps the row order a
 * hash would lose. The third reads kGenres, whose Turkish results are keys in kRows, so an English
 * genre name can be taken to Turkish and from there to another language.
 */
#include "shell/translation_table.h"

namespace vexa {

namespace {

// One text in its five languages, filled by position from the braces in kRows. All five members
// have the same type, so two swapped columns still compile and simply show the wrong language. A
// row with fewer than five strings compiles too; its remaining members are null pointers, which
// fromUtf16 turns into empty strings.
struct Row
{
    // The key has to match to the last character, so case, punctuation and typographic signs
    // count. "Ana sayfa" and "Ana Sayfa" therefore have a row each, as do "Listem’e ekle" with a
    // curved apostrophe and "Listeme ekle" without one. The key of the Wi‑Fi row is written with a
    // non-breaking hyphen, and a lookup with a plain hyphen would miss it.
    const char16_t *key;
    // Different keys may share one English text: both spellings of the home page give "Home". This
    // column therefore cannot be used to find the way back to a single Turkish key.
    const char16_t *en;
    // Lands at index 1 of the TranslationRow, because the Turkish text becomes the hash key and is
    // not part of the value, which leaves index 0 to English.
    const char16_t *de;
    const char16_t *fr;
    // Last column, index 3 in the TranslationRow. A further language needs a new member here, a
    // string in each row of kRows, a larger array size in TranslationRow and one more element in
    // the insert() call of translationTable().
    const char16_t *es;
};

// clang-format off
constexpr Row kRows[] = {
    {u"Listemde canlı kanal yok. Kanal kartına basılı tutarak ekleyebilirsin.", u"No live channels in My list. Hold a channel card to add it.", u"Keine Live-Sender in Meine Liste. Halte eine Senderkarte gedrückt, um sie hinzuzufügen.", u"Aucune chaîne en direct dans Ma liste. Maintenez une carte de chaîne pour l’ajouter.", u"No hay canales en directo en Mi lista. Mantén pulsada una tarjeta para añadirla."},
    {u"Eşleşen kanal bulunamadı.", u"No matching channels found.", u"Keine passenden Sender gefunden.", u"Aucune chaîne correspondante.", u"No se encontraron canales."},
    {u"Diğer", u"Other", u"Sonstige", u"Autres", u"Otros"},
    {u"Kanal veya program ara", u"Search channels or programs", u"Sender oder Sendungen suchen", u"Rechercher une chaîne ou un programme", u"Buscar canales o programas"},
    {u"Tüm kanallar", u"All channels", u"Alle Sender", u"Toutes les chaînes", u"Todos los canales"},
    {u"Kanallar", u"Channels", u"Sender", u"Chaînes", u"Canales"},
    {u"Film ve dizi bilgileri", u"Movie and series information", u"Film- und Serieninfos", u"Infos sur les films et séries", u"Información de películas y series"},
    {u"Kaynak bilgileri · Wikidata (CC0) · TVmaze (CC BY-SA 4.0)", u"Source information · Wikidata (CC0) · TVmaze (CC BY-SA 4.0)", u"Quelleninformationen · Wikidata (CC0) · TVmaze (CC BY-SA 4.0)", u"Informations de la source · Wikidata (CC0) · TVmaze (CC BY-SA 4.0)", u"Información de la fuente · Wikidata (CC0) · TVmaze (CC BY-SA 4.0)"},
    {u"QR ile ekle", u"Add with QR code", u"Per QR-Code hinzufügen", u"Ajouter par QR code", u"Añadir con código QR"},
    {u"Uygulamayı tanı", u"Get to know the app", u"App kennenlernen", u"Découvrir l’application", u"Conoce la aplicación"},
    {u"Kendi oynatma listenizi ekleyin. Uygulama hazır liste veya yayın sağlamaz.", u"Add your own playlist. The app does not provide any playlists or streams.", u"Füge deine eigene Playlist hinzu. Die App liefert keine Listen oder Streams.", u"Ajoutez votre propre playlist. L’application ne fournit ni playlist ni flux.", u"Añade tu propia lista. La aplicación no ofrece listas ni emisiones."},
    {u"İçe aktarmayı iptal et", u"Cancel import", u"Import abbrechen", u"Annuler l’importation", u"Cancelar importación"},
    {u"Arama ve kategoriler", u"Search and categories", u"Suche und Kategorien", u"Recherche et catégories", u"Búsqueda y categorías"},
    {u"Listem’e ekle", u"Add to my list", u"Zur Liste hinzufügen", u"Ajouter à ma liste", u"Añadir a mi lista"},
    {u"Oynatıcı kontrolleri", u"Player controls", u"Player-Steuerung", u"Commandes du lecteur", u"Controles del reproductor"},
    {u"Açıklamanın tamamı", u"Full description", u"Vollständige Beschreibung", u"Description complète", u"Descripción completa"},
    {u"Bu içerik için açıklama bulunamadı.", u"No description is available.", u"Keine Beschreibung verfügbar.", u"Aucune description disponible.", u"No hay descripción disponible."},
    {u"Tür bilgisi bulunamadı.", u"No genre information is available.", u"Keine Genre-Angaben verfügbar.", u"Aucun genre disponible.", u"No hay información de género."},
    {u"Yıl / tür: Wikidata · CC0", u"Year / genre: Wikidata · CC0", u"Jahr / Genre: Wikidata · CC0", u"Année / genre : Wikidata · CC0", u"Año / género: Wikidata · CC0"},
    {u"Kaynak", u"Source", u"Quelle", u"Source", u"Fuente"},
    {u"Puan", u"Rating", u"Bewertung", u"Note", u"Puntuación"},
    {u"Ana sayfa", u"Home", u"Startseite", u"Accueil", u"Inicio"},
    {u"Ana Sayfa", u"Home", u"Startseite", u"Accueil", u"Inicio"},
    {u"Canlı TV", u"Live TV", u"Live-TV", u"TV en direct", u"TV en directo"},
    {u"Filmler", u"Movies", u"Filme", u"Films", u"Películas"},
    {u"Diziler", u"Series", u"Serien", u"Séries", u"Series"},
    {u"Kategoriler", u"Categories", u"Kategorien", u"Catégories", u"Categorías"},
    {u"Listem", u"My list", u"Meine Liste", u"Ma liste", u"Mi lista"},
    {u"Favoriler", u"Favorites", u"Favoriten", u"Favoris", u"Favoritos"},
    {u"Ara", u"Search", u"Suchen", u"Rechercher", u"Buscar"},
    {u"Ayarlar", u"Settings", u"Einstellungen", u"Paramètres", u"Ajustes"},
    {u"Dil", u"Language", u"Sprache", u"Langue", u"Idioma"},
    {u"Otomatik (cihaz dili)", u"Automatic (device language)", u"Automatisch (Gerätesprache)", u"Automatique (langue de l’appareil)", u"Automático (idioma del dispositivo)"},
    {u"Arayüz ve içerik dili", u"Interface and content language", u"Sprache für Oberfläche und Inhalte", u"Langue de l’interface et du contenu", u"Idioma de la interfaz y del contenido"},
    {u"Oynat", u"Play", u"Abspielen", u"Lire", u"Reproducir"},
    {u"Filmi Oynat", u"Play movie", u"Film abspielen", u"Lire le film", u"Reproducir película"},
    {u"Başlat", u"Start", u"Starten", u"Démarrer", u"Iniciar"},
    {u"Durdur", u"Stop", u"Stoppen", u"Arrêter", u"Detener"},
    {u"Duraklat", u"Pause", u"Pausieren", u"Pause", u"Pausa"},
    {u"Devam et", u"Continue", u"Fortsetzen", u"Reprendre", u"Continuar"},
    {u"Tam ekran", u"Full screen", u"Vollbild", u"Plein écran", u"Pantalla completa"},
    {u"Çoklu Canlı", u"Multi-live", u"Multi-Live", u"Multi-direct", u"Multidirecto"},
    {u"Sesi kapat", u"Mute", u"Ton aus", u"Couper le son", u"Silenciar"},
    {u"Sesi aç", u"Unmute", u"Ton an", u"Rétablir le son", u"Activar sonido"},
    {u"YAYIN KAPALI", u"OFF AIR", u"SENDEPAUSE", u"HORS ANTENNE", u"FUERA DEL AIRE"},
    {u"CANLI", u"LIVE", u"LIVE", u"EN DIRECT", u"EN DIRECTO"},
    {u"Listeme ekle", u"Add to my list", u"Zur Liste hinzufügen", u"Ajouter à ma liste", u"Añadir a mi lista"},
    {u"Listemden çıkar", u"Remove from my list", u"Aus der Liste entfernen", u"Retirer de ma liste", u"Quitar de mi lista"},
    {u"Sezonlar", u"Seasons", u"Staffeln", u"Saisons", u"Temporadas"},
    {u"Bölümler", u"Episodes", u"Folgen", u"Épisodes", u"Episodios"},
    {u"Oyuncular", u"Cast", u"Besetzung", u"Distribution", u"Reparto"},
    {u"Fragman", u"Trailer", u"Trailer", u"Bande-annonce", u"Tráiler"},
    {u"Hakkında", u"About", u"Info", u"À propos", u"Información"},
    {u"Tür", u"Genre", u"Genre", u"Genre", u"Género"},
    {u"İzlemeye devam et", u"Continue watching", u"Weiterschauen", u"Reprendre la lecture", u"Seguir viendo"},
    {u"Kaldığın yerden devam et", u"Resume where you left off", u"Dort weiterschauen, wo du aufgehört hast", u"Reprendre là où vous vous étiez arrêté", u"Continuar donde lo dejaste"},
    {u"Baştan oynat", u"Play from the beginning", u"Von vorne abspielen", u"Lire depuis le début", u"Reproducir desde el principio"},
    {u"Son eklenenler", u"Recently added", u"Zuletzt hinzugefügt", u"Ajouts récents", u"Añadidos recientemente"},
    {u"Son izlenen kanallar", u"Recently watched channels", u"Zuletzt gesehene Sender", u"Chaînes regardées récemment", u"Canales vistos recientemente"},
    {u"Film ve dizi önerileri", u"Movie and series picks", u"Film- und Serientipps", u"Suggestions de films et séries", u"Recomendaciones de películas y series"},
    {u"Hepsini gör", u"See all", u"Alle anzeigen", u"Tout voir", u"Ver todo"},
    {u"Tümü", u"All", u"Alle", u"Tout", u"Todo"},
    {u"Ana sayfa düzeni", u"Home layout", u"Startseiten-Layout", u"Disposition de l’accueil", u"Diseño de inicio"},
    {u"Ana sayfayı düzenle", u"Edit home", u"Startseite bearbeiten", u"Modifier l’accueil", u"Editar inicio"},
    {u"Kategorileri düzenle", u"Edit categories", u"Kategorien bearbeiten", u"Modifier les catégories", u"Editar categorías"},
    {u"Düzenle", u"Edit", u"Bearbeiten", u"Modifier", u"Editar"},
    {u"Kaydet", u"Save", u"Speichern", u"Enregistrer", u"Guardar"},
    {u"İptal", u"Cancel", u"Abbrechen", u"Annuler", u"Cancelar"},
    {u"Kapat", u"Close", u"Schließen", u"Fermer", u"Cerrar"},
    {u"Bitti", u"Done", u"Fertig", u"Terminé", u"Listo"},
    {u"Geri", u"Back", u"Zurück", u"Retour", u"Atrás"},
    {u"Sonraki", u"Next", u"Weiter", u"Suivant", u"Siguiente"},
    {u"Önceki", u"Previous", u"Vorherige", u"Précédent", u"Anterior"},
    {u"Göster", u"Show", u"Anzeigen", u"Afficher", u"Mostrar"},
    {u"Gizle", u"Hide", u"Ausblenden", u"Masquer", u"Ocultar"},
    {u"Kaldır", u"Remove", u"Entfernen", u"Retirer", u"Quitar"},
    {u"Sil", u"Delete", u"Löschen", u"Supprimer", u"Eliminar"},
    {u"Yenile", u"Refresh", u"Aktualisieren", u"Actualiser", u"Actualizar"},
    {u"Tekrar dene", u"Try again", u"Erneut versuchen", u"Réessayer", u"Reintentar"},
    {u"Adını değiştir", u"Rename", u"Umbenennen", u"Renommer", u"Cambiar nombre"},
    {u"Bağlantı ekle", u"Add link", u"Link hinzufügen", u"Ajouter un lien", u"Añadir enlace"},
    {u"Dosya aç", u"Open file", u"Datei öffnen", u"Ouvrir un fichier", u"Abrir archivo"},
    {u"Telefon / PC ile ekle", u"Add from phone / PC", u"Über Handy / PC hinzufügen", u"Ajouter depuis un téléphone / PC", u"Añadir desde el móvil / PC"},
    {u"Oynatma listesi ekle", u"Add playlist", u"Playlist hinzufügen", u"Ajouter une playlist", u"Añadir lista"},
    {u"Yeni oynatma listesi ekle", u"Add new playlist", u"Neue Playlist hinzufügen", u"Ajouter une nouvelle playlist", u"Añadir nueva lista"},
    {u"Oynatma listeleri", u"Playlists", u"Playlists", u"Playlists", u"Listas de reproducción"},
    {u"Oynatma listelerim", u"My playlists", u"Meine Playlists", u"Mes playlists", u"Mis listas"},
    {u"Oynatma listem", u"My playlist", u"Meine Playlist", u"Ma playlist", u"Mi lista de reproducción"},
    {u"Kaynaklar", u"Sources", u"Quellen", u"Sources", u"Fuentes"},
    {u"Bağlantı", u"Link", u"Link", u"Lien", u"Enlace"},
    {u"Bağlan", u"Connect", u"Verbinden", u"Se connecter", u"Conectar"},
    {u"Yükle", u"Load", u"Laden", u"Charger", u"Cargar"},
    {u"Liste adı", u"List name", u"Listenname", u"Nom de la liste", u"Nombre de la lista"},
    {u"Kullanıcı adı", u"Username", u"Benutzername", u"Nom d’utilisateur", u"Nombre de usuario"},
    {u"Şifre", u"Password", u"Passwort", u"Mot de passe", u"Contraseña"},
    {u"Sunucu adresi", u"Server address", u"Serveradresse", u"Adresse du serveur", u"Dirección del servidor"},
    {u"Canlı yayın ara", u"Search live channels", u"Live-Sender suchen", u"Rechercher une chaîne en direct", u"Buscar canales en directo"},
    {u"Film, dizi, bölüm veya canlı yayın ara", u"Search movies, series, episodes or live channels", u"Filme, Serien, Folgen oder Live-Sender suchen", u"Rechercher des films, séries, épisodes ou chaînes en direct", u"Buscar películas, series, episodios o canales en directo"},
    {u"Başlık ve kategori ara", u"Search titles and categories", u"Titel und Kategorien suchen", u"Rechercher des titres et catégories", u"Buscar títulos y categorías"},
    {u"Oynatma ve fragman", u"Playback and trailers", u"Wiedergabe und Trailer", u"Lecture et bandes-annonces", u"Reproducción y tráileres"},
    {u"Oynatma ve fragman ayarları", u"Playback and trailer settings", u"Einstellungen für Wiedergabe und Trailer", u"Réglages de lecture et bandes-annonces", u"Ajustes de reproducción y tráileres"},
    {u"Kullanım kılavuzu", u"User guide", u"Anleitung", u"Guide d’utilisation", u"Guía de uso"},
    {u"Güncellemeler", u"Updates", u"Updates", u"Mises à jour", u"Actualizaciones"},
    {u"Güncellemeleri denetle", u"Check for updates", u"Nach Updates suchen", u"Rechercher des mises à jour", u"Buscar actualizaciones"},
    {u"Destek ve yasal bilgiler", u"Support and legal information", u"Support und Rechtliches", u"Assistance et informations légales", u"Soporte e información legal"},
    {u"Gönüllü destek", u"Voluntary support", u"Freiwillige Unterstützung", u"Soutien volontaire", u"Apoyo voluntario"},
    {u"Oynatma listeleri ve güncelleme", u"Playlists and updates", u"Playlists und Updates", u"Playlists et mises à jour", u"Listas y actualizaciones"},
    {u"Kaydedilen listenizi yönetin ve uygulamayı güncelleyin", u"Manage your saved playlist and update the app", u"Gespeicherte Playlist verwalten und die App aktualisieren", u"Gérez votre playlist enregistrée et mettez l’application à jour", u"Gestiona tu lista guardada y actualiza la aplicación"},
    {u"Normal yazı boyutu", u"Normal text size", u"Normale Schriftgröße", u"Taille de texte normale", u"Tamaño de texto normal"},
    {u"Büyük yazı", u"Large text", u"Große Schrift", u"Grand texte", u"Texto grande"},
    {u"Sonraki bölümü otomatik aç", u"Play next episode automatically", u"Nächste Folge automatisch abspielen", u"Lire l’épisode suivant automatiquement", u"Reproducir el siguiente episodio automáticamente"},
    {u"Sessiz fragman önizlemesi", u"Muted trailer preview", u"Stumme Trailer-Vorschau", u"Aperçu muet de la bande-annonce", u"Vista previa del tráiler sin sonido"},
    {u"Yalnız Wi‑Fi / Ethernet", u"Wi-Fi / Ethernet only", u"Nur WLAN / Ethernet", u"Wi-Fi / Ethernet uniquement", u"Solo Wi-Fi / Ethernet"},
    {u"Ekran görüntüsü al", u"Take screenshot", u"Screenshot aufnehmen", u"Faire une capture d’écran", u"Hacer captura de pantalla"},
    {u"Video kaydet", u"Record video", u"Video aufnehmen", u"Enregistrer la vidéo", u"Grabar vídeo"},
    {u"Kaydı durdur", u"Stop recording", u"Aufnahme beenden", u"Arrêter l’enregistrement", u"Detener grabación"},
    {u"Sonraki bölüm", u"Next episode", u"Nächste Folge", u"Épisode suivant", u"Siguiente episodio"},
    {u"Altyazı", u"Subtitles", u"Untertitel", u"Sous-titres", u"Subtítulos"},
    {u"Ses", u"Audio", u"Audio", u"Audio", u"Audio"},
    {u"Hız", u"Speed", u"Geschwindigkeit", u"Vitesse", u"Velocidad"},
    {u"Kalite", u"Quality", u"Qualität", u"Qualité", u"Calidad"},
    {u"Bu içerik için açıklama bilgisi yok.", u"No description is available.", u"Keine Beschreibung verfügbar.", u"Aucune description disponible.", u"No hay descripción disponible."},
    {u"Bu içerik için puan bilgisi yok.", u"No rating is available.", u"Keine Bewertung verfügbar.", u"Aucune note disponible.", u"No hay puntuación disponible."},
    {u"Kaynak bu içerik için afiş sağlamadı.", u"The source provided no poster for this title.", u"Die Quelle liefert für diesen Titel kein Poster.", u"La source ne fournit pas d’affiche pour ce titre.", u"La fuente no ofrece un póster para este título."},
    {u"Görsel yok", u"No image", u"Kein Bild", u"Pas d’image", u"Sin imagen"},
    {u"Süre bilgisi yok", u"No duration information", u"Keine Laufzeitangabe", u"Durée inconnue", u"Duración desconocida"},
    {u"Bölüm açıklaması bulunamadı.", u"No episode description is available.", u"Keine Folgenbeschreibung verfügbar.", u"Aucune description de l’épisode disponible.", u"No hay descripción del episodio."},
    {u"Puan bilgisi yok", u"No rating", u"Keine Bewertung", u"Pas de note", u"Sin puntuación"},
    {u"Oyuncu bilgisi bulunamadı.", u"No cast information is available.", u"Keine Angaben zur Besetzung verfügbar.", u"Aucune information sur la distribution.", u"No hay información del reparto."},
    {u"Dizi bilgileri: TVmaze", u"Series information: TVmaze", u"Serieninformationen: TVmaze", u"Informations sur la série : TVmaze", u"Información de la serie: TVmaze"},
    {u"Aksiyon", u"Action", u"Action", u"Action", u"Acción"},
    {u"Macera", u"Adventure", u"Abenteuer", u"Aventure", u"Aventura"},
    {u"Animasyon", u"Animation", u"Animation", u"Animation", u"Animación"},
    {u"Komedi", u"Comedy", u"Komödie", u"Comédie", u"Comedia"},
    {u"Suç", u"Crime", u"Krimi", u"Policier", u"Crimen"},
    {u"Dram", u"Drama", u"Drama", u"Drame", u"Drama"},
    {u"Aile", u"Family", u"Familie", u"Famille", u"Familia"},
    {u"Fantastik", u"Fantasy", u"Fantasy", u"Fantastique", u"Fantasía"},
    {u"Korku", u"Horror", u"Horror", u"Horreur", u"Terror"},
    {u"Gizem", u"Mystery", u"Mystery", u"Mystère", u"Misterio"},
    {u"Romantik", u"Romance", u"Romantik", u"Romance", u"Romance"},
    {u"Bilim kurgu", u"Science Fiction", u"Science-Fiction", u"Science-fiction", u"Ciencia ficción"},
    {u"Gerilim", u"Thriller", u"Thriller", u"Thriller", u"Suspense"},
    {u"Savaş", u"War", u"Krieg", u"Guerre", u"Guerra"},
    {u"Western", u"Western", u"Western", u"Western", u"Wéstern"},
    {u"Tarih", u"History", u"Geschichte", u"Histoire", u"Historia"},
    {u"Belgesel", u"Documentary", u"Dokumentation", u"Documentaire", u"Documental"},
    {u"Müzik", u"Music", u"Musik", u"Musique", u"Música"},
    {u"Spor", u"Sports", u"Sport", u"Sport", u"Deportes"},
};

// English name first, Turkish name second. The twenty pairs hold nineteen different Turkish names,
// because "Science-Fiction" and "Science Fiction" both lead to "Bilim kurgu". Keep each Turkish
// name spelled exactly like its key in kRows, or a second lookup into the other languages finds
// nothing. For example "Crime" gives "Suç", and the row for "Suç" gives "Krimi" in German.
constexpr const char16_t *kGenres[][2] = {
    {u"Action", u"Aksiyon"}, {u"Adventure", u"Macera"}, {u"Animation", u"Animasyon"},
    {u"Comedy", u"Komedi"}, {u"Crime", u"Suç"}, {u"Drama", u"Dram"}, {u"Family", u"Aile"},
    {u"Fantasy", u"Fantastik"}, {u"Horror", u"Korku"}, {u"Mystery", u"Gizem"},
    {u"Romance", u"Romantik"}, {u"Science-Fiction", u"Bilim kurgu"},
    {u"Science Fiction", u"Bilim kurgu"}, {u"Thriller", u"Gerilim"}, {u"War", u"Savaş"},
    {u"Western", u"Western"}, {u"History", u"Tarih"}, {u"Documentary", u"Belgesel"},
    {u"Music", u"Müzik"}, {u"Sports", u"Spor"},
};
// clang-format on

} // namespace

// Finds a row by its Turkish text. For "Sesi kapat" the value is { "Mute", "Ton aus", "Couper le
// son", "Silenciar" }, so index 1 is the German form. A text without a row is simply absent, and
// the caller has to handle that, for instance by comparing the iterator from constFind() with the
// end. The reference stays valid until static objects are destroyed at program exit.
const QHash<QString, TranslationRow> &translationTable()
{
    // The lambda runs when control first reaches this line, and the language makes other threads
    // that arrive meanwhile wait until it has finished. Because the static sits inside the
    // function, the hash is not built at program start but on the first call. If the lambda
    // throws, the static counts as not initialised and the next call tries again.
    static const QHash<QString, TranslationRow> table = [] {
        QHash<QString, TranslationRow> made;
        // Makes room for one entry per row up front, so the hash does not have to grow and rehash
        // while it is being filled. The count comes from the array itself, so adding a row needs
        // no number changed here.
        made.reserve(std::size(kRows));
        // The order of the rows would matter only if a key occurred twice. insert() replaces the
        // value of an existing key, so the later row would win here, while translationKeys() would
        // list that key two times.
        for (const Row &row : kRows) {
            // fromUtf16 reads up to the terminating zero and copies the text, so the hash owns its
            // strings. The order inside the braces is the contract with the callers, since a
            // TranslationRow has positions and no names: English 0, German 1, French 2, Spanish 3.
            made.insert(QString::fromUtf16(row.key),
                { QString::fromUtf16(row.en), QString::fromUtf16(row.de),
                    QString::fromUtf16(row.fr), QString::fromUtf16(row.es) });
        }
        // The local is left non-const so that it can be moved into the static, or built there
        // directly, instead of being copied. From here on the table can be reached only as const,
        // which lets several threads read it without a lock.
        return made;
    }();
    // Returned by reference, so callers can keep a pointer or an iterator into the table between
    // calls; nothing is inserted or removed after the build that could invalidate it.
    return table;
}

// A QHash iterates in an order unrelated to insertion, so the keys are collected from kRows again
// and not taken from the table. The list begins with the hint for a list without live channels and
// ends with "Spor". Each entry can be looked up in translationTable(), since both are built from
// the same array.
const QStringList &translationKeys()
{
    // Separate from the static in translationTable(), so either function may be called first and
    // calling one does not build the other.
    static const QStringList keys = [] {
        QStringList made;
        // Appends one key per row without looking for repeats, so the position in this list is
        // also the index of the row in kRows. Inserting a row in the middle shifts the positions
        // of those behind it, so a position is not a lasting identifier for a text.
        for (const Row &row : kRows)
            made.append(QString::fromUtf16(row.key));
        return made;
    }();
    return keys;
}

// The match is exact: "Science Fiction" and "Science-Fiction" are found through their own entries,
// but "science fiction" in lower case is not. For a name outside the list, QHash::value() returns
// an empty string unless the caller passes a default, such as the English name itself.
const QHash<QString, QString> &genreNames()
{
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> made;
        // Index 0 is the English key and index 1 the Turkish value, the opposite direction to
        // kRows. Swapping them would lose an entry: both spellings of science fiction would meet
        // under the one key "Bilim kurgu", and the later insert would replace the earlier one.
        for (const auto &genre : kGenres)
            made.insert(QString::fromUtf16(genre[0]), QString::fromUtf16(genre[1]));
        return made;
    }();
    return names;
}

} // namespace vexa
