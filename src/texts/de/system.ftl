# Crash report.

crash-dialog =
    Kelvoru Vakle ist leider abgestürzt.

    Beim nächsten Start kannst du uns den Bericht mit einem Klick schicken.
    Was passiert ist, steht auch in:
    { $path }
crash-title = Beim letzten Mal abgestürzt
crash-words = Das tut uns leid! Magst du uns den Bericht schicken? Er sagt, was zuletzt im Spiel passiert ist, und hilft uns, den Fehler zu finden. Dein Benutzername und deine BattleTag sind herausgenommen.
crash-send = Bericht senden
crash-dont-send = Nicht senden
crash-sending = Wird gesendet …
crash-sending-words = Einen Moment.
crash-sent = Danke!
crash-sent-words = Der Bericht ist angekommen. Wir sehen ihn uns an.
crash-failed = Senden hat nicht geklappt
crash-failed-words = Vielleicht ist gerade keine Verbindung da. Du kannst es noch einmal versuchen.
crash-send-again = Nochmal senden

# Finding the World of Warcraft installation.
install-not-kept = Der Ordner ließ sich nicht merken: { $error }
install-not-wow = { $dir } ist kein WoW-Ordner. Gesucht ist der Ordner „World of Warcraft“ (mit _retail_ darin).
install-pick-title = World-of-Warcraft-Ordner wählen
install-first-start = ERSTER START
install-not-found = WOW NICHT GEFUNDEN
install-where = Wo ist World of Warcraft?
install-why = Kelvoru Vakle nutzt die Welt, die Figuren und die Klänge deiner eigenen World-of-Warcraft-Installation. Es liest sie nur und verändert dort nichts.
install-have-it = WoW ist schon installiert
install-found = Gefunden: { $dir }
install-choose = Wähle den Ordner „World of Warcraft“ (der mit _retail_ darin).
install-use = Verwenden
install-other = Anderer Ordner ...
install-not-yet = Noch nicht installiert
install-get-it = Lade die Battle.net-App, melde dich an und installiere World of Warcraft (die kostenlose Starter-Edition reicht, rund 100 GB). Danach Kelvoru Vakle neu starten.
install-open-battlenet = Battle.net öffnen
install-retry = Nochmal versuchen
install-quit = Beenden

# Key caps and controller labels.
key-space = Leertaste
key-arrows = Pfeiltasten
key-shift = Umschalt
key-ctrl = Strg
key-delete = Entf
key-page-up = Bild hoch
key-page-down = Bild runter
pad-left-stick = Linker Stick
pad-right-stick = Rechter Stick
pad-dpad = Steuerkreuz
pad-dpad-left = Steuerkreuz links
pad-dpad-right = Steuerkreuz rechts
pad-dpad-up = Steuerkreuz hoch
pad-dpad-down = Steuerkreuz runter
pad-menu = Menü
pad-view = Ansicht
pads-mash-keys = [A] und [D] im Wechsel
pads-mash-buttons = [@LB] und [@RB] im Wechsel
pads-cannon-keys = [A] [D] zielen      [W] [S] Weite
pads-cannon-buttons = [@LS] zielen und Weite

# Loading screen.
load-back-to-board = NÄCHSTE RUNDE  ·  ZURÜCK ZUM BRETT
load-opening = WOW-INSTALLATION WIRD GELADEN
load-fetching = LADE { $what }  ·  { $share } %
load-what-listfile = Dateiliste (wowdev listfile)
load-what-dbdefs = Tabellen-Definitionen (WoWDBDefs)
load-waiting-for-wow = WARTE AUF WORLD OF WARCRAFT
load-board-setup = Das Brett wird aufgebaut
load-driver-reset = Der Grafiktreiber wurde zurückgesetzt. Kelvoru Vakle hat neu gestartet.
load-tip-01 = Tipp: Die Prophezeiung verrät dir immer, wohin der Mond als Nächstes zieht. Sei zuerst da!
load-tip-02 = Tipp: Ein Mond kostet 20 Gold. Wenn du knapp bei Kasse bist, meide die Pechfelder.
load-tip-03 = Tipp: Bei der Plattform-Kloppe fliegst du umso weiter, je mehr Schaden du schon hast. Behalte die Prozente im Blick.
load-tip-04 = Tipp: Feuerbällen kannst du auch ausweichen, wenn du im richtigen Moment springst.
load-tip-05 = Tipp: Bei „1 gegen 3“ spielt der Führende allein. Eine Chance für alle anderen, aufzuholen.
load-tip-06 = Tipp: Murlocs laufen vor dir weg. Treib sie an den Rand der Arena und schlag erst zu, wenn einer direkt vor dir steht.
load-tip-07 = Tipp: Wo der Rand der Eisscholle rot glüht, bricht er gleich ab. Ab in die Mitte!
load-tip-08 = Tipp: Hau beim Gnoll-Hauen nie das Baby mit der Haube. Das kostet dich zwei Punkte.
load-tip-09 = Tipp: Häuptlinge zuerst! Beim Gnoll-Hauen bringen sie drei Punkte.
load-tip-10 = Witz: Ein Gnoll springt aus dem Fass: „Überraschung!“ Bonk. „Überraschung zugestellt.“
load-tip-11 = Tipp: Der Ruhestein bringt dich direkt zum Mondstand. Teuer, aber oft Gold wert.
load-tip-12 = Tipp: Auf dem Diebesfeld suchst du dir dein Opfer selbst aus. Nimm 6 Münzen von dem, der am meisten Gold hat!
load-tip-13 = Tipp: Die Glückskarte macht dein nächstes Pechfeld zum Glücksfeld.
load-tip-14 = Tipp: Mit den abgenutzten Trollwürfeln würfelst du doppelt. Perfekt, wenn der Mond weit weg ist.
load-tip-15 = Tipp: In den letzten drei Runden zählen Glücks- und Pechfelder doppelt.
load-tip-16 = Tipp: Am Ende gibt es drei Bonuspreise, und jeder ist einen Mond wert.
load-tip-17 = Tipp: Halte Umschalt gedrückt, um die Züge der anderen schneller ablaufen zu lassen.
load-tip-18 = Tipp: Drück M, um das ganze Brett von oben zu sehen.
load-tip-19 = Witz: Warum gewinnen Gnome nie ein Duell? Sie ziehen immer den Kürzeren.
load-tip-20 = Witz: Ein Murloc kommt in eine Taverne. „Mrglglgl!“ „Wie immer?“
load-tip-21 = Witz: Warum hat der Taure das ganze Gold geklaut? Er wollte mal so richtig absahnen.
load-tip-22 = Witz: Hogger hat sich fürs Gnoll-Hauen beworben. Leider für die falsche Seite des Fasses.
load-tip-23 = Witz: Warum tragen Untote beim Würfeln Handschuhe? Damit nichts abfällt.
load-tip-24 = Witz: Ragnaros wollte auch mitspielen. Aber es ist ZU FRÜH, wie immer.
load-tip-25 = Witz: „Ich hab 999 Gold!“ „Und wie viele Monde?“ „…“
load-tip-26 = Witz: Der Goblin am Händlerstand gibt nie Wechselgeld raus. Er nennt es „Bearbeitungsgebühr“.
load-tip-27 = Witz: Warum ist der Pandaren immer so gelassen? Ihn bringt nichts aus dem Bambus.
load-tip-28 = Witz: Ein Zwerg, ein Elf und ein Orc stehen auf einer Eisscholle. Jetzt nur noch der Zwerg.

# Updates, news and patch notes.
update-news = Neu in diesem Update
update-fold = Zuklappen
update-more-notes = Mehr Patchnotes
update-show = Anzeigen
update-taken-back = Update zurückgenommen
update-taken-back-words = Die neue Version ließ sich auf diesem PC nicht starten. Du spielst mit der bisherigen weiter, bis eine neuere da ist.
update-got-it = Verstanden
update-loading = Update wird geladen
update-loading-words = Du kannst weiterspielen, es dauert nicht lange.
update-ready = Update bereit
update-ready-words = Starte neu, und du spielst die neue Version. Sonst ist sie beim nächsten Start da.
update-ready-version = Version { $version }: Starte neu, und du spielst sie. Sonst ist sie beim nächsten Start da.
update-restart = Neu starten
update-later = Später
update-new-version = Eine neue Version ist da
update-manual-words = Das Spiel kann sich hier nicht selbst aktualisieren. Lade die neue Version von der Webseite.
update-download = Herunterladen
update-patch-notes = Patchnotes
update-close = Schließen
update-feedback = Feedback geben
update-edition-beta = { " " }Zuva
update-version-line = Version { $version }{ $edition } · { $build }
