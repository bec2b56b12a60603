# Board pick.

pick-label = BRETT WÄHLEN
pick-title = Wo wird gespielt?
pick-soon = DEMNÄCHST
pick-back = Zurück
pick-dunkelmond = Dunkelmond-Insel
pick-dunkelmond-part = Der Jahrmarkt
pick-sturmwind = Sturmwind-Ost
pick-sturmwind-part = Altstadt und Burg
pick-sturmwind-hafen = Sturmwind-West
pick-sturmwind-hafen-part = Hafen und Kathedrale

# Couch seats.
couch-three-bots = Drei Bots mit eigenen Helden
couch-two-players = Zwei Spieler, zwei Bots
couch-three-players = Drei Spieler, ein Bot
couch-four-players = Vier Spieler

# Online connection and match notices.
net-other-build = Ein Mitspieler hat eine andere Version des Spiels.
net-logged-out = Nicht angemeldet
net-logging-in = Anmeldung läuft …
net-connecting = Verbinde …
net-online = Online
net-lost = Verbindung verloren – neuer Versuch …
net-refused = Nicht verbunden: { $why }
net-someone = Jemand
net-nameless = Spieler Nr. { $id }
net-listing-minigame = { $name } · { $game }
net-listing-vakle = { $name } · Kelvoru Vakle
net-back-online = Wieder online.
net-playing-alone = Deine Gruppe ist weg. Du spielst mit Bots weiter.
net-leading-now = Dein Spiel führt jetzt die Partie.
net-player-left = { $name } ist gegangen. Ein Bot übernimmt.
net-player-lost = { $name } antwortet nicht. Solange spielt ein Bot.
net-player-back = { $name } ist wieder da.
net-leader-lost = { $name } antwortet nicht. Das Spiel wartet bis zu { $seconds } s auf { $name }.
net-leader-lost-wait = { $name } antwortet nicht. Das Spiel wartet auf { $name }.
net-come-back-gone = Die Partie ging ohne dich weiter: du warst zu lange weg.
net-come-back-over = Die Partie, aus der du kamst, ist vorbei.
net-come-back-refused = Zurück in die Partie ging nicht: { $why }
net-game-other-build = Das Spiel deiner Gruppe läuft mit einer anderen Version. Du kannst nicht einsteigen.
net-rejoining = Zurück in die laufende Partie …
couch-player = Spieler { $n }

# Online lobby.
lobby-code-six = Ein Lobby-Code hat sechs Zeichen.
lobby-not-all-ready = Noch sind nicht alle bereit.
lobby-log-in = Anmelden
lobby-log-in-sub = mit deinem Battle.net-Konto
lobby-create = Lobby eröffnen
lobby-create-sub = und andere mit dem Code einladen
lobby-code = Code: { $code }
lobby-code-sub = Code eintippen und mit Enter beitreten
lobby-join = { $free } von { $seats } Plätzen frei
lobby-rounds = { $n ->
    [one] { $n } Runde
   *[other] { $n } Runden
}
lobby-rounds-sub = Anzahl der Runden
lobby-board-sub = Brett
lobby-minigame-sub = Einzelnes Minispiel
lobby-kind-sub = Teammodus
lobby-public-on = Öffentlich
lobby-public-off = Privat
lobby-public-sub = Ob andere die Lobby in der Liste finden
lobby-ready-yes = Bereit!
lobby-ready-no = Nicht bereit
lobby-ready-sub = Schwierigkeit der Minispiele: { $level }
lobby-start-minigame = Minispiel starten
lobby-start-game = Partie starten
lobby-start-sub = Alle sind bereit
lobby-wait-sub = Warte auf die anderen
lobby-leave = Lobby verlassen
lobby-back = Zurück
lobby-label = ONLINE SPIELEN
lobby-signed-in = Angemeldet als { $name }
lobby-code-label = LOBBY-CODE
lobby-name-host = { $name } (Gastgeber)
lobby-muted = stummgeschaltet
lobby-other-version = andere Version
lobby-ready = bereit
lobby-waiting = wartet
lobby-free-seat = freier Platz

# Title menu and new game.
menu-start = Spiel starten
menu-minigames = Minispiele
menu-online = Online spielen
menu-settings = Einstellungen
menu-quit = Beenden
menu-fan-game = Ein Fanspiel in der Welt von World of Warcraft
menu-minigames-title = MINISPIELE
menu-minigames-words = Such dir ein Spiel aus und tritt gegen die anderen an.
menu-picture-coming = Bild entsteht …
menu-play-here = Hier spielen
menu-back = Zurück
menu-go = Los geht's
menu-new-game-head = NEUES SPIEL  ·  { $board }
menu-rounds-label = RUNDEN
menu-board-label = BRETT
menu-kind-label = MODUS
menu-level-label = SCHWIERIGKEIT DER MINISPIELE
menu-players-label = SPIELER
menu-your-hero = DEIN HELD
menu-your-color = DEINE FARBE
menu-seat-taken = { $wish } IST VERGEBEN · DU SPIELST { $got }
menu-color-tip = Deine Farbe im Spiel: auf deiner Spielerkarte, bei deinem Namen im Chat, in den Minispielen und in der Brettansicht. Nur fürs Auge: Keine Farbe ist stärker als eine andere.
menu-color-tip-online = Online bekommt sie, wer zuerst in der Lobby war.
menu-join-pad = Am Controller mitspielen: Start drücken

# Sign-in.
net-login-failed = Die Anmeldung hat nicht geklappt: { $why }
net-login-slow = Die Anmeldung hat zu lange gedauert. Bitte versuch es noch einmal.
net-login-elsewhere = Die Anmeldung wurde in einem anderen Netz abgeschlossen. Bitte melde dich an diesem PC an.
