# Board pick.

pick-label = CHOOSE A BOARD
pick-title = Where do you play?
pick-soon = COMING SOON
pick-back = Back
pick-dunkelmond = Darkmoon Island
pick-dunkelmond-part = The Faire
pick-sturmwind = Stormwind East
pick-sturmwind-part = Old Town and Keep
pick-sturmwind-hafen = Stormwind West
pick-sturmwind-hafen-part = Harbor and Cathedral

# Couch seats.
couch-three-bots = Three bots with their own heroes
couch-two-players = Two players, two bots
couch-three-players = Three players, one bot
couch-four-players = Four players

# Online connection and match notices.
net-other-build = Another player has a different version of the game.
net-logged-out = Not signed in
net-logging-in = Signing in …
net-connecting = Connecting …
net-online = Online
net-lost = Connection lost – trying again …
net-refused = Not connected: { $why }
net-someone = Someone
net-nameless = Player no. { $id }
net-listing-minigame = { $name } · { $game }
net-listing-vakle = { $name } · Kelvoru Vakle
net-back-online = Back online.
net-playing-alone = Your group is gone. You play on with bots.
net-leading-now = Your game leads the match now.
net-player-left = { $name } left. A bot takes over.
net-player-lost = { $name } isn't answering. A bot plays for now.
net-player-back = { $name } is back.
net-leader-lost = { $name } isn't answering. The game waits up to { $seconds } s for { $name }.
net-leader-lost-wait = { $name } isn't answering. The game waits for { $name }.
net-come-back-gone = The game went on without you: you were away too long.
net-come-back-over = The game you came from is over.
net-come-back-refused = You couldn't rejoin the game: { $why }
net-game-other-build = Your group's game runs on a different version. You can't join it.
net-rejoining = Rejoining the running game …
couch-player = Player { $n }

# Online lobby.
lobby-code-six = A lobby code has six characters.
lobby-not-all-ready = Not everyone is ready yet.
lobby-log-in = Sign in
lobby-log-in-sub = with your Battle.net account
lobby-create = Open a lobby
lobby-create-sub = and invite others with its code
lobby-code = Code: { $code }
lobby-code-sub = Type a code and press Enter to join
lobby-join = { $free } of { $seats } seats free
lobby-rounds = { $n ->
    [one] { $n } round
   *[other] { $n } rounds
}
lobby-rounds-sub = Number of rounds
lobby-board-sub = Board
lobby-minigame-sub = Single minigame
lobby-kind-sub = Team mode
lobby-public-on = Public
lobby-public-off = Private
lobby-public-sub = Whether others can find the lobby in the list
lobby-ready-yes = Ready!
lobby-ready-no = Not ready
lobby-ready-sub = Minigame difficulty: { $level }
lobby-start-minigame = Start minigame
lobby-start-game = Start game
lobby-start-sub = Everyone is ready
lobby-wait-sub = Waiting for the others
lobby-leave = Leave lobby
lobby-back = Back
lobby-label = PLAY ONLINE
lobby-signed-in = Signed in as { $name }
lobby-code-label = LOBBY CODE
lobby-name-host = { $name } (host)
lobby-muted = muted
lobby-other-version = other version
lobby-ready = ready
lobby-waiting = waiting
lobby-free-seat = free seat

# Title menu and new game.
menu-start = Start a game
menu-minigames = Minigames
menu-online = Play online
menu-settings = Settings
menu-quit = Quit
menu-fan-game = A fan game in the world of World of Warcraft
menu-minigames-title = MINIGAMES
menu-minigames-words = Pick a game and take on the others.
menu-picture-coming = Making picture …
menu-play-here = Play here
menu-back = Back
menu-go = Let's go
menu-new-game-head = NEW GAME  ·  { $board }
menu-rounds-label = ROUNDS
menu-board-label = BOARD
menu-kind-label = MODE
menu-level-label = MINIGAME DIFFICULTY
menu-players-label = PLAYERS
menu-your-hero = YOUR HERO
menu-your-color = YOUR COLOR
menu-seat-taken = { $wish } IS TAKEN · YOU PLAY { $got }
menu-color-tip = Your color in the game: on your player card, by your name in the chat, in the minigames and in the board view. Just looks: no color is stronger than another.
menu-color-tip-online = Online, it goes to whoever was in the lobby first.
menu-join-pad = Join with a controller: press Start

# Sign-in.
net-login-failed = Sign-in didn't work: { $why }
net-login-slow = Sign-in took too long. Please try again.
net-login-elsewhere = The sign-in was finished on another network. Please sign in on this PC.
