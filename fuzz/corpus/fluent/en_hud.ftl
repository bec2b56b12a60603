# Board interface: player cards, round and prophecy lines, results.

hud-card-jailed = In the Stockade
hud-card-jailed-rounds = In the Stockade  ·  { $rounds } rounds
hud-round = ROUND { $round } / { $total }
hud-round-finale = ROUND { $round } / { $total }  ·  FINALE
hud-prophecy = Moon: { $moon }     ·     Prophecy: then { $next }
hud-winner = { $you ->
    [yes] You win!
   *[no] { $name } wins!
}
hud-award-ceremony = AWARD CEREMONY
hud-final-line = { $place }.   { $name }      { $moons ->
    [one] { $moons } moon
   *[other] { $moons } moons
}  ·  { $gold } gold
hud-loading-install = Opening your World of Warcraft installation …
hud-loading-fetch = Fetching game data …
hud-loading-board = Setting up the board …
hud-loading-back = Back to the board …
hud-loading-failed = Loading didn't work.

# Prompts: moon stand, stockade, turn bar.
choice-moon-label = MOON STAND
choice-moon-title = Buy a moon?
choice-moon-buy = Buy
choice-move-on = Move on
choice-moon-price = { $price } gold   ·   you have { $gold }
choice-jail-label = STOCKADE
choice-jail-title = Get out of the Stockade?
choice-jail-break = Break out: roll { $roll } or more and you're off right away.
choice-jail-bail = Pay bail
choice-jail-try = Try to break out
choice-jail-gold = { $rounds ->
    [one] 1 more round
   *[other] { $rounds } more rounds
}   ·   Bail { $bail } gold   ·   you have { $gold }
choice-your-turn = YOUR TURN
choice-roll = Roll
choice-board = Board
choice-board-view = view

# Merchant.
shop-label = MERCHANT
shop-title = Fancy an item?
shop-nothing = Nothing
shop-gold = You have { $gold } gold.
shop-gold-full = You have { $gold } gold, but your bag is full (at most { $max }).

# Target card.
target-you = you
target-turn = up now
target-standing = { $place ->
    [1] 1st
    [2] 2nd
    [3] 3rd
   *[other] { $place }th
} place  ·  { $moons ->
    [one] { $moons } moon
   *[other] { $moons } moons
}  ·  { $gold } gold
target-no-items = No items
target-jailed = In the Stockade, { $rounds } { $rounds ->
    [one] round
   *[other] rounds
} to go
target-moon-stand = Moon stand
target-moon-seller = Moon seller
target-seller-moon = The moon is sold here, for { $gold } gold.
target-seller-next = The prophecy says the moon comes here next.
target-seller-elsewhere = The moon is at: { $moon }.
target-seller-none = There's no moon here right now.
target-mute = Mute
target-unmute = Unmute
target-report = Report

# Chat.
chat-empty = No messages yet. Press Enter to write.
chat-say = Say: { $text }

# Player menu.
player-back = Back
player-close = Close
player-why-report = Why are you reporting this person? What they wrote in chat lately is sent along.
player-muted = Muted: you don't see this person's messages.
player-what = What do you want to do?
player-reported = { $name } reported. Thanks!
player-reason-hate = Insults or hate
player-reason-spam = Spam
player-reason-name = Offensive name
player-reason-griefing = Ruining the game

# Board view.
view-board = View board
view-back = Back to the game
view-moon = MOON
view-next = NEXT
view-moon-line = Moon: { $moon }     ·     next: { $next }
view-start = START

# Minigame carousel.
carousel-title = MINIGAME!
