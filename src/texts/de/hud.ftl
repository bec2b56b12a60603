# Board interface: player cards, round and prophecy lines, results.

hud-card-jailed = Im Verlies
hud-card-jailed-rounds = Im Verlies  ·  { $rounds } Runden
hud-round = RUNDE { $round } / { $total }
hud-round-finale = RUNDE { $round } / { $total }  ·  FINALE
hud-prophecy = Mond: { $moon }     ·     Prophezeiung: danach { $next }
hud-winner = { $you ->
    [yes] Du gewinnst!
   *[no] { $name } gewinnt!
}
hud-award-ceremony = SIEGEREHRUNG
hud-final-line = { $place }.   { $name }      { $moons ->
    [one] { $moons } Mond
   *[other] { $moons } Monde
}  ·  { $gold } Gold
hud-loading-install = Deine World-of-Warcraft-Installation wird geöffnet …
hud-loading-fetch = Spieldaten werden geladen …
hud-loading-board = Das Brett wird aufgebaut …
hud-loading-back = Zurück zum Brett …
hud-loading-failed = Das Laden hat nicht geklappt.

# Prompts: moon stand, stockade, turn bar.
choice-moon-label = MONDSTAND
choice-moon-title = Einen Mond kaufen?
choice-moon-buy = Kaufen
choice-move-on = Weiterziehen
choice-moon-price = { $price } Gold   ·   du hast { $gold }
choice-jail-label = VERLIES
choice-jail-title = Raus aus dem Verlies?
choice-jail-break = Ausbruch: Mit einer { $roll } oder mehr geht es sofort los.
choice-jail-bail = Kaution zahlen
choice-jail-try = Ausbruch wagen
choice-jail-gold = { $rounds ->
    [one] noch 1 Runde
   *[other] noch { $rounds } Runden
}   ·   Kaution { $bail } Gold   ·   du hast { $gold }
choice-your-turn = DEIN ZUG
choice-roll = Würfeln
choice-board = Brett
choice-board-view = ansehen

# Merchant.
shop-label = HÄNDLER
shop-title = Ein Gegenstand gefällig?
shop-nothing = Nichts
shop-gold = Du hast { $gold } Gold.
shop-gold-full = Du hast { $gold } Gold – dein Gepäck ist voll (höchstens { $max }).

# Target card.
target-you = du
target-turn = am Zug
target-standing = { $place }. Platz  ·  { $moons ->
    [one] { $moons } Mond
   *[other] { $moons } Monde
}  ·  { $gold } Gold
target-no-items = Keine Gegenstände
target-jailed = Im Verlies, noch { $rounds } { $rounds ->
    [one] Runde
   *[other] Runden
}
target-moon-stand = Mondstand
target-moon-seller = Mondhändler
target-seller-moon = Hier gibt es den Mond, für { $gold } Gold.
target-seller-next = Laut Prophezeiung kommt der Mond als Nächstes hierher.
target-seller-elsewhere = Der Mond steht gerade bei: { $moon }.
target-seller-none = Hier ist gerade kein Mond.
target-mute = Stummschalten
target-unmute = Stummschaltung aufheben
target-report = Melden

# Chat.
chat-empty = Noch keine Nachrichten – Enter zum Schreiben.
chat-say = Sagen: { $text }

# Player menu.
player-back = Zurück
player-close = Schließen
player-why-report = Warum meldest du diese Person? Was sie zuletzt im Chat geschrieben hat, geht mit.
player-muted = Stummgeschaltet: Nachrichten dieser Person siehst du nicht.
player-what = Was möchtest du tun?
player-reported = { $name } gemeldet – danke.
player-reason-hate = Beleidigung oder Hass
player-reason-spam = Spam
player-reason-name = Anstößiger Name
player-reason-griefing = Stört das Spiel

# Board view.
view-board = Brett ansehen
view-back = Zurück zum Spiel
view-moon = MOND
view-next = DANACH
view-moon-line = Mond: { $moon }     ·     danach: { $next }
view-start = START

# Minigame carousel.
carousel-title = MINISPIEL!
