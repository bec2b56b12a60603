# Items and fortune-teller cards.

item-troll-dice = Abgenutzte Trollwürfel
item-hearthstone = Ruhestein
item-luck-card = Glückskarte
item-troll-dice-what = Zwei Würfel statt einem.
item-hearthstone-what = Direkt vor den Mondstand.
item-luck-card-what = Das nächste Pechfeld wird zum Glücksfeld.
card-wealth = Reichtum
card-empty-pockets = Leere Taschen
card-swap = Platztausch
card-cannon = Kanone
card-generous = Großzügig
card-fame = Ruhm
card-wealth-text = Du bekommst 8 Gold.
card-empty-pockets-text = Du verlierst 6 Gold.
card-swap-text = Du tauschst den Platz mit einem anderen Spieler.
card-cannon-text = Eine Kanone schießt dich auf ein zufälliges Feld.
card-generous-text = Du gibst jedem anderen Spieler 2 Gold.
card-fame-text = Jeder andere Spieler zahlt dir 2 Gold.

# Team modes and bonus prizes.
teams-free-for-all = Jeder gegen jeden
teams-two-vs-two = 2 gegen 2
teams-one-vs-three = 1 gegen 3
prize-minigame-king = Minispielkönig
prize-lucky-duck = Glückspilz
prize-daredevil = Draufgänger

# Prompts.
board-you = Du
board-moon-names = { $first } und { $second }
board-over-to-lobby = Das Spiel ist vorbei! Bestätige, um zurück in die Lobby zu gehen.
board-over-choices =
    Das Spiel ist vorbei!
    { "{" }Neues Spiel{ "}" }{ "{" }Spiel verlassen{ "}" }
board-steal-who = Wen beraubst du?
board-steal-option = { "{" }{ $name } · { $gold } Gold{ "}" }
board-fork-choose = Wähle deinen Weg
board-fork-option = { "{" }Weg { $way } · { $steps ->
    [one] { $steps } Feld
   *[other] { $steps } Felder
} bis zum Mond{ "}" }
board-bail-too-poor = Du hast nicht genug Gold für die Kaution.
board-shop-too-poor = Dafür hast du nicht genug Gold.

# Start order, rounds and turns.
board-order-title = Wer fängt an?
board-order-text = Alle würfeln einmal. Die höchste Zahl beginnt.
board-order = Reihenfolge
board-round-finale-starts = Das Finale beginnt! Glücks- und Pechfelder zählen jetzt doppelt.
board-round-finale = Finale: Glücks- und Pechfelder zählen doppelt.
board-round-text = Jeder ist einmal dran, dann folgt ein Minispiel.
board-round = Runde { $round } von { $total }
board-your-turn = Du bist dran!
board-your-turn-text = Würfle!
board-feed-turn = { $you ->
    [yes] Du bist dran.
   *[no] { $name } ist dran.
}
board-feed-item-used = { $you ->
    [yes] Du setzt { $item } ein.
   *[no] { $name } setzt { $item } ein.
}
board-feed-rolled-sum = { $you ->
    [yes] Du würfelst { $dice } = { $total }.
   *[no] { $name } würfelt { $dice } = { $total }.
}
board-feed-rolled = { $you ->
    [yes] Du würfelst eine { $total }.
   *[no] { $name } würfelt eine { $total }.
}

# Rides.
board-feed-cannon = { $you ->
    [yes] Du wirst per Kanone verschossen.
   *[no] { $name } wird per Kanone verschossen.
}
board-cannon = Kanone!
board-cannon-text = { $you ->
    [yes] Gut festhalten, ab geht's!
   *[no] Gut festhalten, { $name }!
}
board-feed-flight = { $you ->
    [yes] Du nimmst einen Flug.
   *[no] { $name } nimmt einen Flug.
}
board-flight = Flug!
board-flight-text = { $you ->
    [yes] Ein Flugreittier trägt dich über das Brett.
   *[no] Ein Flugreittier trägt { $name } über das Brett.
}
board-feed-passage = { $you ->
    [yes] Du nimmst den Geheimgang.
   *[no] { $name } nimmt den Geheimgang.
}
board-passage = Geheimgang!
board-passage-text = { $you ->
    [yes] Ein verborgener Weg führt dich auf die andere Seite.
   *[no] Ein verborgener Weg führt { $name } auf die andere Seite.
}
board-feed-boat = { $you ->
    [yes] Du nimmst das Boot.
   *[no] { $name } nimmt das Boot.
}
board-boat = Alle an Bord!
board-boat-text = { $you ->
    [yes] Das Boot bringt dich über das Wasser.
   *[no] Das Boot bringt { $name } über das Wasser.
}
board-whoosh = Wusch!

# Gold and moons.
board-gold-float = { $sign }{ $gold } Gold
board-feed-start = { $you ->
    [yes] Du kommst am Start vorbei: +{ $gold } Gold.
   *[no] { $name } kommt am Start vorbei: +{ $gold } Gold.
}
board-feed-too-poor = { $you ->
    [yes] Du brauchst { $gold } Gold für einen Mond.
   *[no] { $name } braucht { $gold } Gold für einen Mond.
}
board-too-poor = Zu wenig Gold!
board-moon-bought = Mond gekauft!
board-moon-bought-text = { $you ->
    [yes] Du hast jetzt { $moons ->
        [one] 1 Mond
       *[other] { $moons } Monde
    }.
   *[no] { $name } hat jetzt { $moons ->
        [one] 1 Mond
       *[other] { $moons } Monde
    }.
}
board-feed-moon = Der Mond steht jetzt bei { $at }. Danach: { $next }.
board-feed-moon2 = Ein zweiter Mond erscheint bei { $at }! Danach: { $next }.
board-moon2 = Ein zweiter Mond!
board-moon2-text = Er wartet bei { $at }.
board-moon-moves = Der Mond zieht weiter
board-moon-moves-text = Jetzt bei { $at }. Laut Prophezeiung danach: { $next }.

# Spaces.
board-feed-landed = { $you ->
    [yes] Du landest auf: { $space }
   *[no] { $name } landet auf: { $space }
}
board-card = Wahrsagerin: { $card }
board-wheel = Glücksrad
board-wheel-gold = +10 Gold!
board-wheel-lose = −5 Gold!
board-wheel-gift = Ein Geschenk: { $item }!
board-wheel-swap = Platztausch mit dem Führenden!
board-feed-wheel = { $you ->
    [yes] Du drehst das Glücksrad: { $what }
   *[no] { $name } dreht das Glücksrad: { $what }
}
board-stolen = Beklaut!
board-stolen-text = { $you ->
    [thief] Du beklaust { $victim } um { $gold } Gold.
    [victim] { $thief } beklaut dich um { $gold } Gold.
   *[no] { $thief } beklaut { $victim } um { $gold } Gold.
}
board-feed-duel = { $you ->
    [seat] Du forderst { $rival } zum Duell um { $gold } Gold: { $roll } gegen { $rival_roll }.
    [rival] { $name } fordert dich zum Duell um { $gold } Gold: { $roll } gegen { $rival_roll }.
   *[no] { $name } fordert { $rival } zum Duell um { $gold } Gold: { $roll } gegen { $rival_roll }.
}
board-duel = Duell!
board-duel-text = { $name } gegen { $rival }: Wer gewinnt, bekommt { $gold } Gold.
board-duel-wins = { $you ->
    [yes] Du gewinnst das Duell!
   *[no] { $name } gewinnt das Duell!
}
board-duel-tie = Unentschieden!
board-duel-rolls = { $roll } gegen { $rival_roll }

# Stockade.
board-jailed = Ab ins Verlies!
board-jailed-text = { $you ->
    [yes] Du sitzt { $rounds } Runden fest. Zahl { $gold } Gold Kaution oder würfle mindestens eine { $roll }, um auszubrechen.
   *[no] { $name } sitzt { $rounds } Runden fest. Die Kaution kostet { $gold } Gold; ab einer { $roll } gelingt der Ausbruch.
}
board-feed-jailed = { $you ->
    [yes] Du landest im Verlies.
   *[no] { $name } landet im Verlies.
}
board-bailed = Frei!
board-bailed-text = Kaution bezahlt: { $gold } Gold.
board-feed-bailed = { $you ->
    [yes] Du zahlst die Kaution und bist frei.
   *[no] { $name } zahlt die Kaution und ist frei.
}
board-broke-out = Ausgebrochen!
board-broke-out-text = { $you ->
    [yes] Du würfelst eine { $roll } und brichst aus!
   *[no] { $name } würfelt eine { $roll } und bricht aus!
}
board-feed-broke-out = { $you ->
    [yes] Du brichst aus dem Verlies aus.
   *[no] { $name } bricht aus dem Verlies aus.
}
board-served = Zeit abgesessen
board-served-text = { $you ->
    [yes] Eine { $roll } reicht nicht, aber deine Zeit ist um: Du bist frei.
   *[no] Eine { $roll } reicht nicht, aber die Zeit von { $name } ist um.
}
board-feed-served = { $you ->
    [yes] Du hast deine Zeit abgesessen.
   *[no] { $name } hat die Zeit abgesessen.
}
board-sat-out = Weiter eingesperrt
board-sat-out-text = { $you ->
    [yes] Eine { $roll } reicht nicht. Du sitzt noch { $rounds ->
        [one] 1 Runde
       *[other] { $rounds } Runden
    } fest.
   *[no] Eine { $roll } reicht nicht. { $name } sitzt noch { $rounds ->
        [one] 1 Runde
       *[other] { $rounds } Runden
    } fest.
}
board-feed-sat-out = { $you ->
    [yes] Du bleibst im Verlies.
   *[no] { $name } bleibt im Verlies.
}

# Swaps, purchases, minigames and prizes.
board-swap = Platztausch!
board-swap-text = { $name } und { $other } tauschen die Plätze.
board-feed-swap = { $name } und { $other } tauschen die Plätze.
board-feed-item-bought = { $you ->
    [yes] Du bekommst: { $item }
   *[no] { $name } bekommt: { $item }
}
board-feed-minigame-won = Minispiel gewonnen: { $names }
board-prize = Bonuspreis: { $prize }
board-prize-text = Ein Mond für { $names }!

# Space kinds and seats.
space-start = Start
space-blue = Glücksfeld
space-red = Pechfeld
space-event = Wahrsagerin
space-shop = Händler
space-wheel = Glücksrad
space-duel = Duell
space-thief = Dieb
space-jail = Verlies
seat-red = Rot · Schwert
seat-blue = Blau · Schild
seat-green = Grün · Blatt
seat-gold = Gold · Krone

# Heroes.
hero-dwarf = Zwerg
hero-gnome = Gnomin
hero-goblin = Goblin
hero-blood-elf = Blutelfe
hero-tauren = Tauren
hero-orc = Orcin
hero-human = Mensch
hero-night-elf = Nachtelfe
hero-undead = Untoter
hero-troll = Troll
hero-draenei = Draenei
hero-worgen = Worgen
hero-pandaren = Pandaren
hero-vulpera = Vulpera
hero-mechagnome = Mechagnom
hero-zandalari = Zandalari

# Ties in the final ranking.
board-and = { $first } und { $last }
board-tie-title = Gleichstand!
board-tie-text = { $names } liegen gleichauf um Platz { $place }. Ein Wurf entscheidet.
board-feed-tie = Gleichstand um Platz { $place }: { $names }
board-tie-result = Platz { $place }: { $name }
