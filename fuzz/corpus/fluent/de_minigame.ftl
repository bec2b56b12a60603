# Minigame names.

mg-kloppe = Plattform-Kloppe
mg-feuerball = Feuerball-Ausweichen
mg-murloc = Murloc-Fang
mg-gnoll = Gnoll-Hauen
mg-schaf = Schafjagd
mg-boden = Bröckelboden
mg-bombe = Bombenstaffel
mg-walze = Flammenwalze
mg-schnee = Schneeballschlacht
mg-riese = Frostriese
mg-sprint = Wettlauf
mg-formel = Beschwörungsformel
mg-muenzen = Münzregen
mg-faesser = Fässer-Lauf
mg-kanone = Kanonen-Zielschießen

# How to play.
mg-feuerball-shooters-text = Drei von euch werfen Feuerbälle auf den in der Mitte. Drehen, zielen, feuern! Der in der Mitte gewinnt, wenn er die ganzen 30 Sekunden auf der Plattform bleibt.
mg-kloppe-text = Keilerei auf der Eisscholle! Je mehr Schaden du schon hast, desto weiter fliegst du bei einem Treffer. Die Scholle schrumpft Stück für Stück: Wo ihr Rand rot glüht, bricht er gleich ab. Wer zuletzt noch auf dem Eis steht, gewinnt.
mg-feuerball-text = Feuertotems schleudern Feuerbälle über die Plattform, immer schneller. Weich aus oder spring drüber: Nach drei Treffern bist du raus. Wer zuletzt noch steht, gewinnt.
mg-murloc-text = Murlocs wuseln über den Sand. Lauf ihnen nach und fang sie mit deinem Netz: Jeder bringt einen Punkt. Wer die meisten fängt, gewinnt.
mg-gnoll-text = Jeder hat drei Fässer, aus denen Gnolle herausschauen. Hau sie zurück, bevor sie wieder abtauchen! Ein Häuptling bringt 3 Punkte, ein Gnoll-Baby kostet dich 2. Alle bekommen dieselben Gnolle, also gewinnt die schnellste Hand.
mg-schnee-text = Schneeballschlacht in Dun Morogh! Jeder Treffer zählt und bremst den Getroffenen kurz aus. Wer am häufigsten trifft, gewinnt.
mg-riese-text = Lauf auf den Frostriesen zu, aber nur, solange er dir den Rücken zukehrt. Dreht er sich um: stehen bleiben! Wer sich bewegt, während er hinsieht, wird eingefroren und zurückgeschleudert. Wer ihn zuerst erreicht, gewinnt.
mg-sprint-text = Drück A und D im Wechsel, so schnell du kannst: Jeder richtige Druck bringt Tempo. Kommst du durcheinander, wirst du langsamer. Zäune stehen quer über der Bahn, in jedem Rennen woanders. Spring rechtzeitig drüber, sonst prallst du ab. Wer zuerst im Ziel ist, gewinnt.
mg-formel-text = Vor dir steht eine Formel aus Tasten. Tipp sie schneller als die anderen: Die ersten drei bekommen Punkte. Ein falscher Druck, und du erschrickst und fängst von vorn an.
mg-faesser-text = Reihen von Fässern rollen über den Weg. Lauf durch die Lücken oder spring drüber. Ein Fass wirft dich zurück. Wer zuerst auf der anderen Seite ist, gewinnt.
mg-kanone-text = Jeder steht an einer Kanone auf dem Floß und schießt auf die Ziele im Wasser. Der Bogen zeigt, wo die Kugel landet. Ein Treffer in die Mitte zählt dreifach.
mg-muenzen-text = Über den Dünen regnet es Gold! Ein goldener Ring zeigt, wo es landet – sei rechtzeitig da. Große Haufen zählen dreifach. Rote Ringe sind Bomben: Sie schleudern dich weg und kosten dich Gold.
mg-boden-text = Die Steinplatten über der Lava zerbröckeln, wo du stehst, und nach einer Weile bricht der Boden auch vom Rand her weg. Bleib in Bewegung und spring über die Lücken. Wer zuletzt noch steht, gewinnt.
mg-bombe-text = Einer von euch trägt eine Goblinbombe mit brennender Lunte. Berühr jemanden aus einem anderen Team, um sie loszuwerden. Ist die Lunte abgebrannt, fliegt der Träger aus dem Spiel. Das Team, das zuletzt noch steht, gewinnt.
mg-walze-text = Ein Balken aus glühendem Fels kreist über die Plattform, immer schneller, und dreht manchmal um. Spring drüber! Jeder Treffer schleudert dich weg, beim dritten verbrennst du und bist raus. Das Team, das zuletzt noch steht, gewinnt.
mg-schaf-text = Überall auf der Weide liegen Wollknäuel. Lauf drüber, um sie einzusammeln; ein goldenes zählt dreifach. Verwandle die anderen in Schafe: Sie trotten hilflos umher und verlieren ein Knäuel. Wer am Ende die meiste Wolle hat, gewinnt.

# Controls lines.
mg-feuerball-shooters-controls = [A / D] zielen      [Leertaste] Feuerball werfen
mg-kloppe-controls = [W A S D] laufen      [F] zuschlagen      [Leertaste] springen
mg-run-jump-controls = [W A S D] laufen      [Leertaste] springen
mg-murloc-controls = [W A S D] laufen      [F] Netz schwingen      [Leertaste] springen
mg-gnoll-controls = [A / D] zum Fass      [Leertaste] hauen
mg-schaf-controls = [W A S D] laufen      [F] verwandeln      [Leertaste] springen
mg-kanone-controls = { pads-cannon-keys }      [Leertaste] feuern
mg-schnee-controls = [W A S D] laufen      [F] werfen      [Leertaste] springen
mg-sprint-controls = { pads-mash-keys } drücken  ·  [Leertaste] springen
mg-formel-controls = [F]  [Leertaste]  [A]  [D]  wie angezeigt

# Places.
mg-place-sea-dalaran = Das Meer unter Dalaran
mg-place-firelands = Die Feuerlande
mg-place-gurubashi = Die Arena der Gurubashi
mg-place-saldean-farm = Saldeans Hof im Westfall
mg-place-mulgore = Die Weiden von Mulgore
mg-place-hyjal = Der Lavaring am Berg Hyjal
mg-place-dun-morogh = Dun Morogh
mg-place-saldean-fields = Saldeans Felder
mg-place-cathedral-square = Der Kathedralenplatz
mg-place-tanaris = Die Dünen von Tanaris
mg-place-open-sea = Die offene See

# Intro card, countdown and results.
mg-label = MINISPIEL
mg-versus = gegen
mg-starting-soon = Gleich geht es los …
mg-start = [Leertaste]  Starten
mg-go = LOS!
mg-result = ERGEBNIS
mg-continue = [Leertaste]  Weiter
mg-reward = +{ $gold } Gold
mg-score-hits = { $n ->
    [one] { $n } Treffer
   *[other] { $n } Treffer
}
mg-score-catches = { $n ->
    [one] { $n } Fang
   *[other] { $n } Fänge
}
mg-score-wool = { $n } Wolle
mg-score-coins = { $n ->
    [one] { $n } Münze
   *[other] { $n } Münzen
}
mg-score-points = { $n ->
    [one] { $n } Punkt
   *[other] { $n } Punkte
}

# Name tags during play.
mg-chip-hits = { $name }  { $n } Treffer
mg-chip-murlocs = { $name }  { $n ->
    [one] { $n } Murloc
   *[other] { $n } Murlocs
}
mg-chip-points = { $name }  { $n ->
    [one] { $n } Punkt
   *[other] { $n } Punkte
}
mg-chip-wool = { $name }  { $n } Wolle
mg-chip-gold = { $name }  { $n } Gold
mg-chip-finished = { $name }  IM ZIEL
mg-chip-bomb = { $name }  BOMBE!
mg-chip-out = { $name }  RAUS
mg-miss = Daneben!
mg-bomb-yours = Du hast die Bombe!
mg-bomb-holder = Die Bombe hat: { $name }

# Summoning Spell.
mg-formula-round = Formel { $n } von { $of }
mg-formula-done = Geschafft! Warte auf die anderen.
mg-formula-next = Nächste Formel …
mg-formula-wrong = Falsche Taste! Noch mal von vorn.
mg-formula-type = Tipp die Formel!

# Frost Giant and Footrace.
mg-giant-run = LAUF!
mg-giant-careful = ACHTUNG!
mg-giant-stop = STOPP!
mg-sprint-jump = [Leertaste]  Springen!
