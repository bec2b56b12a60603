# Notices and refusals of the game service, by code.

server-kicked = Du wurdest aus der Gruppe entfernt.
server-track-gone = Diese Strecke gibt es nicht mehr.
server-track-reported = Die Strecke wurde gemeldet. Danke!
server-track-deleted = Die Strecke wurde gelöscht.
server-track-not-yours = Das ist nicht deine Strecke.
server-track-wait = Bitte warte kurz, bevor du die nächste Strecke hochlädst.
server-report-not-in-group = Melden kannst du nur Mitspieler aus deiner Gruppe.
server-report-thanks = Danke für deine Meldung. Wir sehen sie uns an.
server-report-twice = Diese Person hast du schon gemeldet.
server-friend-unknown = Niemand heißt „{ $name }“.
server-friend-self = Du kannst dich nicht selbst als Freund hinzufügen.
server-friend-too-many = Deine Freundesliste ist voll.
server-friend-now = { $name } ist jetzt dein Freund.
server-friend-asked = Freundschaftsanfrage an { $name } geschickt.
server-invite-not-friend = Einladen kannst du nur Freunde.
server-invite-not-playing = Diese Person ist gerade nicht online.
server-group-unknown = Diese Gruppe gibt es nicht.
server-group-gone = Die Gruppe hat sich aufgelöst.
server-group-other-game = Die Gruppe spielt gerade ein anderes Spiel.
server-group-busy = Die Gruppe ist gerade mitten in einer Partie.
server-group-full = Die Gruppe ist voll.
server-search-none = Gerade wurde kein passendes Spiel gefunden. Versuch es gleich noch einmal.
server-search-in-group = In einer Gruppe kannst du nicht allein suchen.
server-game-found = Spiel gefunden: { $title }
server-game-found-lobby = Spiel gefunden – ab in die Lobby!
server-rating-void = Diese Partie zählt nicht für die Wertung.
server-lobby-unknown = Zu diesem Code gibt es keine Lobby.
server-lobby-full = Die Lobby ist voll.
server-lobby-gone = Die Lobby gibt es nicht mehr.
server-chat-repeat = Du hast das gerade schon geschrieben.
server-chat-slow = Nicht so schnell – warte kurz mit der nächsten Nachricht.
server-chat-barred = Du kannst im Chat gerade nicht schreiben (gesperrt, { $left }).
server-signed-in-elsewhere = Du hast dich an einem anderen Ort angemeldet.
server-server-full = Der Server ist gerade voll. Versuch es gleich noch einmal.
server-server-stopping = Der Server wird gerade neu gestartet. Gleich geht es weiter.
server-too-many-logins = Zu viele Anmeldeversuche. Warte kurz und versuch es dann erneut.
server-too-many-connections = Zu viele Verbindungen von deinem Anschluss.
server-update-needed = Es gibt eine neue Version. Bitte aktualisiere das Spiel, um online zu spielen.
server-login-battlenet-needed = Melde dich mit deinem Battle.net-Konto an, um online zu spielen.
server-login-invalid = Die Anmeldung ist ungültig. Bitte melde dich neu an.
server-login-expired = Deine Anmeldung ist abgelaufen. Bitte melde dich neu an.
server-battlenet-unreachable = Battle.net ist gerade nicht erreichbar.
server-battlenet-unreadable = Battle.net hat unverständlich geantwortet. Versuch es später noch einmal.

# Time left in the texts above.
time-forever = dauerhaft
time-minutes = noch { $n ->
    [one] 1 Minute
   *[other] { $n } Minuten
}
time-hours = noch { $n ->
    [one] 1 Stunde
   *[other] { $n } Stunden
}
time-days = noch { $n ->
    [one] 1 Tag
   *[other] { $n } Tage
}

# Connection texts of the online client.
server-unreachable = Server nicht erreichbar
server-no-answer = Keine Antwort vom Server
server-closed = Verbindung getrennt
server-network = Netzwerkfehler
