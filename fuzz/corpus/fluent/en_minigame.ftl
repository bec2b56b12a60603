# Minigame names.

mg-kloppe = Platform Brawl
mg-feuerball = Fireball Dodge
mg-murloc = Murloc Catch
mg-gnoll = Whack-a-Gnoll
mg-schaf = Sheep Hunt
mg-boden = Crumbling Floor
mg-bombe = Bomb Relay
mg-walze = Flame Roller
mg-schnee = Snowball Fight
mg-riese = Frost Giant
mg-sprint = Footrace
mg-formel = Summoning Spell
mg-muenzen = Coin Shower
mg-faesser = Barrel Run
mg-kanone = Cannon Practice

# How to play.
mg-feuerball-shooters-text = Three of you throw fireballs at the one in the middle. Turn, aim and fire! The one in the middle wins by staying on the platform for the whole 30 seconds.
mg-kloppe-text = Brawl on the ice floe! The more damage you've taken, the farther a hit sends you flying. The floe shrinks bit by bit: where its edge glows red, it's about to break off. The last one on the ice wins.
mg-feuerball-text = Fire totems hurl fireballs across the platform, faster and faster. Dodge them or jump over them: three hits and you're out. The last one standing wins.
mg-murloc-text = Murlocs are scuttling over the sand. Run after them and catch them with your net: each one is a point. Whoever catches the most wins.
mg-gnoll-text = Everyone has three barrels, and gnolls pop out of them. Whack them back down before they duck away! A chieftain is worth 3 points, a baby gnoll costs you 2. Everyone gets the same gnolls, so the fastest hand wins.
mg-schnee-text = Snowball fight in Dun Morogh! Every hit counts and slows down whoever you hit for a moment. Whoever lands the most hits wins.
mg-riese-text = Race toward the frost giant, but only while he has his back turned. When he turns round, stand still! Whoever moves while he watches is frozen and flung back. The first to reach him wins.
mg-sprint-text = Press A and D in turn, as fast as you can: every right press adds speed. Get your fingers mixed up and you slow down. Fences stand across the track, in a new spot every race. Jump over them in time or you bounce off. The first one across the finish line wins.
mg-formel-text = In front of you is a spell made of keys. Type it faster than the others: the first three get points. One wrong press and you get a fright and start over.
mg-faesser-text = Rows of barrels roll across the way. Run through the gaps or jump over them. A barrel knocks you back. The first one to reach the other side wins.
mg-kanone-text = Everyone stands at a cannon on the raft and shoots at the targets in the water. The arc shows where the ball will land. A hit in the middle counts triple.
mg-muenzen-text = Gold is raining over the dunes! A golden ring shows where it will land, so be there in time. Big piles count triple. Red rings are bombs: they blast you away and cost you gold.
mg-boden-text = The stone tiles over the lava crumble wherever you stand, and after a while the floor breaks away from the edge as well. Keep moving and jump over the gaps. The last one standing wins.
mg-bombe-text = One of you carries a goblin bomb with a burning fuse. Touch someone from another team to pass it on. When the fuse burns down, the carrier is blown out of the game. The last team standing wins.
mg-walze-text = A bar of glowing rock sweeps around the platform, faster and faster, and sometimes turns back. Jump over it! Each hit flings you away, the third one burns you out. The last team standing wins.
mg-schaf-text = Balls of yarn lie all over the pasture. Run over them to collect them; a golden one counts triple. Polymorph the others into sheep: they trot around helplessly and drop a ball. Whoever has the most wool at the end wins.

# Controls lines.
mg-feuerball-shooters-controls = [A / D] aim      [Leertaste] throw a fireball
mg-kloppe-controls = [W A S D] run      [F] punch      [Leertaste] jump
mg-run-jump-controls = [W A S D] run      [Leertaste] jump
mg-murloc-controls = [W A S D] run      [F] swing net      [Leertaste] jump
mg-gnoll-controls = [A / D] pick a barrel      [Leertaste] whack
mg-schaf-controls = [W A S D] run      [F] polymorph      [Leertaste] jump
mg-kanone-controls = { pads-cannon-keys }      [Leertaste] fire
mg-schnee-controls = [W A S D] run      [F] throw      [Leertaste] jump
mg-sprint-controls = Press { pads-mash-keys }  ·  [Leertaste] jump
mg-formel-controls = [F]  [Leertaste]  [A]  [D]  as shown

# Places.
mg-place-sea-dalaran = The Sea below Dalaran
mg-place-firelands = The Firelands
mg-place-gurubashi = The Gurubashi Arena
mg-place-saldean-farm = Saldean's Farm in Westfall
mg-place-mulgore = The Pastures of Mulgore
mg-place-hyjal = The Lava Ring of Mount Hyjal
mg-place-dun-morogh = Dun Morogh
mg-place-saldean-fields = Saldean's Fields
mg-place-cathedral-square = Cathedral Square
mg-place-tanaris = The Dunes of Tanaris
mg-place-open-sea = The Open Sea

# Intro card, countdown and results.
mg-label = MINIGAME
mg-versus = vs
mg-starting-soon = Starting in a moment …
mg-start = [Leertaste]  Start
mg-go = GO!
mg-result = RESULT
mg-continue = [Leertaste]  Continue
mg-reward = +{ $gold } gold
mg-score-hits = { $n ->
    [one] { $n } hit
   *[other] { $n } hits
}
mg-score-catches = { $n ->
    [one] { $n } catch
   *[other] { $n } catches
}
mg-score-wool = { $n } wool
mg-score-coins = { $n ->
    [one] { $n } coin
   *[other] { $n } coins
}
mg-score-points = { $n ->
    [one] { $n } point
   *[other] { $n } points
}

# Name tags during play.
mg-chip-hits = { $name }  { $n ->
    [one] { $n } hit
   *[other] { $n } hits
}
mg-chip-murlocs = { $name }  { $n ->
    [one] { $n } murloc
   *[other] { $n } murlocs
}
mg-chip-points = { $name }  { $n ->
    [one] { $n } point
   *[other] { $n } points
}
mg-chip-wool = { $name }  { $n } wool
mg-chip-gold = { $name }  { $n } gold
mg-chip-finished = { $name }  FINISHED
mg-chip-bomb = { $name }  BOMB!
mg-chip-out = { $name }  OUT
mg-miss = Missed!
mg-bomb-yours = You have the bomb!
mg-bomb-holder = { $name } has the bomb

# Summoning Spell.
mg-formula-round = Spell { $n } of { $of }
mg-formula-done = Done! Wait for the others.
mg-formula-next = Next spell …
mg-formula-wrong = Wrong key! Start over.
mg-formula-type = Type the spell!

# Frost Giant and Footrace.
mg-giant-run = RUN!
mg-giant-careful = CAREFUL!
mg-giant-stop = STOP!
mg-sprint-jump = [Leertaste]  Jump!
