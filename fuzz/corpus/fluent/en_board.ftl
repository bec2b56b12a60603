# Items and fortune-teller cards.

item-troll-dice = Worn Troll Dice
item-hearthstone = Hearthstone
item-luck-card = Luck Card
item-troll-dice-what = Two dice instead of one.
item-hearthstone-what = Straight to the moon stand.
item-luck-card-what = Your next unlucky space turns into a lucky one.
card-wealth = Wealth
card-empty-pockets = Empty Pockets
card-swap = Swap
card-cannon = Cannon
card-generous = Generous
card-fame = Fame
card-wealth-text = You gain 8 gold.
card-empty-pockets-text = You lose 6 gold.
card-swap-text = You swap places with another player.
card-cannon-text = A cannon shoots you onto a random space.
card-generous-text = You give every other player 2 gold.
card-fame-text = Every other player pays you 2 gold.

# Team modes and bonus prizes.
teams-free-for-all = Free-for-all
teams-two-vs-two = 2 vs 2
teams-one-vs-three = 1 vs 3
prize-minigame-king = Minigame King
prize-lucky-duck = Lucky Duck
prize-daredevil = Daredevil

# Prompts.
board-you = You
board-moon-names = { $first } and { $second }
board-over-to-lobby = The game is over! Confirm to go back to the lobby.
board-over-choices =
    The game is over!
    { "{" }New game{ "}" }{ "{" }Leave the game{ "}" }
board-steal-who = Who do you rob?
board-steal-option = { "{" }{ $name } · { $gold } gold{ "}" }
board-fork-choose = Choose your path
board-fork-option = { "{" }Path { $way } · { $steps ->
    [one] { $steps } space
   *[other] { $steps } spaces
} to the moon{ "}" }
board-bail-too-poor = You don't have enough gold for the bail.
board-shop-too-poor = You don't have enough gold for that.

# Start order, rounds and turns.
board-order-title = Who starts?
board-order-text = Everyone rolls once. The highest roll goes first.
board-order = Turn order
board-round-finale-starts = The finale begins! Lucky and unlucky spaces now count double.
board-round-finale = Finale: lucky and unlucky spaces count double.
board-round-text = Everyone takes a turn, then comes a minigame.
board-round = Round { $round } of { $total }
board-your-turn = Your turn!
board-your-turn-text = Roll the die!
board-feed-turn = { $you ->
    [yes] Your turn.
   *[no] { $name }'s turn.
}
board-feed-item-used = { $you ->
    [yes] You use { $item }.
   *[no] { $name } uses { $item }.
}
board-feed-rolled-sum = { $you ->
    [yes] You roll { $dice } = { $total }.
   *[no] { $name } rolls { $dice } = { $total }.
}
board-feed-rolled = { $you ->
    [yes] You roll a { $total }.
   *[no] { $name } rolls a { $total }.
}

# Rides.
board-feed-cannon = { $you ->
    [yes] You are shot off by cannon.
   *[no] { $name } is shot off by cannon.
}
board-cannon = Cannon!
board-cannon-text = { $you ->
    [yes] Hold on tight, off you go!
   *[no] Hold on tight, { $name }!
}
board-feed-flight = { $you ->
    [yes] You take a flight.
   *[no] { $name } takes a flight.
}
board-flight = Flight!
board-flight-text = { $you ->
    [yes] A flying mount carries you across the board.
   *[no] A flying mount carries { $name } across the board.
}
board-feed-passage = { $you ->
    [yes] You take the secret passage.
   *[no] { $name } takes the secret passage.
}
board-passage = Secret passage!
board-passage-text = { $you ->
    [yes] A hidden way leads you to the other side.
   *[no] A hidden way leads { $name } to the other side.
}
board-feed-boat = { $you ->
    [yes] You take the boat.
   *[no] { $name } takes the boat.
}
board-boat = All aboard!
board-boat-text = { $you ->
    [yes] The boat takes you across the water.
   *[no] The boat takes { $name } across the water.
}
board-whoosh = Whoosh!

# Gold and moons.
board-gold-float = { $sign }{ $gold } gold
board-feed-start = { $you ->
    [yes] You pass the start: +{ $gold } gold.
   *[no] { $name } passes the start: +{ $gold } gold.
}
board-feed-too-poor = { $you ->
    [yes] You need { $gold } gold for a moon.
   *[no] { $name } needs { $gold } gold for a moon.
}
board-too-poor = Not enough gold!
board-moon-bought = Moon bought!
board-moon-bought-text = { $you ->
    [yes] You now have { $moons ->
        [one] 1 moon
       *[other] { $moons } moons
    }.
   *[no] { $name } now has { $moons ->
        [one] 1 moon
       *[other] { $moons } moons
    }.
}
board-feed-moon = The moon is at { $at } now. Next: { $next }.
board-feed-moon2 = A second moon appears at { $at }! Next: { $next }.
board-moon2 = A second moon!
board-moon2-text = It's waiting at { $at }.
board-moon-moves = The moon moves on
board-moon-moves-text = Now at { $at }. The prophecy says next: { $next }.

# Spaces.
board-feed-landed = { $you ->
    [yes] You land on: { $space }
   *[no] { $name } lands on: { $space }
}
board-card = Fortune teller: { $card }
board-wheel = Wheel of fortune
board-wheel-gold = +10 gold!
board-wheel-lose = −5 gold!
board-wheel-gift = A gift: { $item }!
board-wheel-swap = Swap places with the leader!
board-feed-wheel = { $you ->
    [yes] You spin the wheel: { $what }
   *[no] { $name } spins the wheel: { $what }
}
board-stolen = Robbed!
board-stolen-text = { $you ->
    [thief] You rob { $victim } of { $gold } gold.
    [victim] { $thief } robs you of { $gold } gold.
   *[no] { $thief } robs { $victim } of { $gold } gold.
}
board-feed-duel = { $you ->
    [seat] You duel { $rival } for { $gold } gold: { $roll } against { $rival_roll }.
    [rival] { $name } duels you for { $gold } gold: { $roll } against { $rival_roll }.
   *[no] { $name } duels { $rival } for { $gold } gold: { $roll } against { $rival_roll }.
}
board-duel = Duel!
board-duel-text = { $name } against { $rival }: the winner takes { $gold } gold.
board-duel-wins = { $you ->
    [yes] You win the duel!
   *[no] { $name } wins the duel!
}
board-duel-tie = A draw!
board-duel-rolls = { $roll } against { $rival_roll }

# Stockade.
board-jailed = Into the Stockade!
board-jailed-text = { $you ->
    [yes] You sit out for { $rounds } rounds. Pay { $gold } gold bail or roll { $roll } or more to break out.
   *[no] { $name } sits out for { $rounds } rounds. Bail is { $gold } gold; a roll of { $roll } or more breaks out.
}
board-feed-jailed = { $you ->
    [yes] You land in the Stockade.
   *[no] { $name } lands in the Stockade.
}
board-bailed = Free!
board-bailed-text = Bail paid: { $gold } gold.
board-feed-bailed = { $you ->
    [yes] You pay the bail and walk free.
   *[no] { $name } pays the bail and walks free.
}
board-broke-out = Broken out!
board-broke-out-text = { $you ->
    [yes] You roll a { $roll } and break out!
   *[no] { $name } rolls a { $roll } and breaks out!
}
board-feed-broke-out = { $you ->
    [yes] You break out of the Stockade.
   *[no] { $name } breaks out of the Stockade.
}
board-served = Time served
board-served-text = { $you ->
    [yes] A { $roll } isn't enough, but your time is up: you're free.
   *[no] A { $roll } isn't enough, but { $name }'s time is up.
}
board-feed-served = { $you ->
    [yes] You have served your time.
   *[no] { $name } has served their time.
}
board-sat-out = Still locked up
board-sat-out-text = { $you ->
    [yes] A { $roll } isn't enough. You sit out { $rounds ->
        [one] 1 more round
       *[other] { $rounds } more rounds
    }.
   *[no] A { $roll } isn't enough. { $name } sits out { $rounds ->
        [one] 1 more round
       *[other] { $rounds } more rounds
    }.
}
board-feed-sat-out = { $you ->
    [yes] You stay in the Stockade.
   *[no] { $name } stays in the Stockade.
}

# Swaps, purchases, minigames and prizes.
board-swap = Swap!
board-swap-text = { $name } and { $other } swap places.
board-feed-swap = { $name } and { $other } swap places.
board-feed-item-bought = { $you ->
    [yes] You get: { $item }
   *[no] { $name } gets: { $item }
}
board-feed-minigame-won = Minigame won: { $names }
board-prize = Bonus prize: { $prize }
board-prize-text = A moon for { $names }!

# Space kinds and seats.
space-start = Start
space-blue = Lucky space
space-red = Unlucky space
space-event = Fortune teller
space-shop = Merchant
space-wheel = Wheel of fortune
space-duel = Duel
space-thief = Thief
space-jail = Stockade
seat-red = Red · Sword
seat-blue = Blue · Shield
seat-green = Green · Leaf
seat-gold = Gold · Crown

# Heroes.
hero-dwarf = Dwarf
hero-gnome = Gnome
hero-goblin = Goblin
hero-blood-elf = Blood Elf
hero-tauren = Tauren
hero-orc = Orc
hero-human = Human
hero-night-elf = Night Elf
hero-undead = Undead
hero-troll = Troll
hero-draenei = Draenei
hero-worgen = Worgen
hero-pandaren = Pandaren
hero-vulpera = Vulpera
hero-mechagnome = Mechagnome
hero-zandalari = Zandalari Troll

# Ties in the final ranking.
board-and = { $first } and { $last }
board-tie-title = Tie!
board-tie-text = { $names } are tied for place { $place }. A roll decides.
board-feed-tie = Tie for place { $place }: { $names }
board-tie-result = Place { $place }: { $name }
