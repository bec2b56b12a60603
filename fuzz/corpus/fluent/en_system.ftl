# Crash report.

crash-dialog =
    Sorry, Kelvoru Vakle crashed.

    Next time you start it, you can send us the report with one click.
    What happened is also written in:
    { $path }
crash-title = It crashed last time
crash-words = We're sorry! Would you send us the report? It tells us what last happened in the game and helps us find the bug. Your user name and your BattleTag are taken out.
crash-send = Send report
crash-dont-send = Don't send
crash-sending = Sending …
crash-sending-words = Just a moment.
crash-sent = Thanks!
crash-sent-words = The report arrived. We'll take a look at it.
crash-failed = Sending didn't work
crash-failed-words = Maybe there's no connection right now. You can try again.
crash-send-again = Send again

# Finding the World of Warcraft installation.
install-not-kept = Couldn't remember the folder: { $error }
install-not-wow = { $dir } is not a WoW folder. Look for the folder "World of Warcraft" (with _retail_ in it).
install-pick-title = Choose the World of Warcraft folder
install-first-start = FIRST START
install-not-found = WOW NOT FOUND
install-where = Where is World of Warcraft?
install-why = Kelvoru Vakle uses the world, the characters and the sounds of your own World of Warcraft installation. It only reads them and changes nothing there.
install-have-it = WoW is already installed
install-found = Found: { $dir }
install-choose = Choose the folder "World of Warcraft" (the one with _retail_ in it).
install-use = Use this
install-other = Other folder ...
install-not-yet = Not installed yet
install-get-it = Get the Battle.net app, sign in and install World of Warcraft (the free Starter Edition is enough, about 100 GB). Then start Kelvoru Vakle again.
install-open-battlenet = Open Battle.net
install-retry = Try again
install-quit = Quit

# Key caps and controller labels.
key-space = Space
key-arrows = Arrow keys
key-shift = Shift
key-ctrl = Ctrl
key-delete = Del
key-page-up = Page Up
key-page-down = Page Down
pad-left-stick = Left stick
pad-right-stick = Right stick
pad-dpad = D-pad
pad-dpad-left = D-pad left
pad-dpad-right = D-pad right
pad-dpad-up = D-pad up
pad-dpad-down = D-pad down
pad-menu = Menu
pad-view = View
pads-mash-keys = [A] and [D] in turn
pads-mash-buttons = [@LB] and [@RB] in turn
pads-cannon-keys = [A] [D] aim      [W] [S] distance
pads-cannon-buttons = [@LS] aim and distance

# Loading screen.
load-back-to-board = NEXT ROUND  ·  BACK TO THE BOARD
load-opening = LOADING THE WOW INSTALLATION
load-fetching = LOADING { $what }  ·  { $share } %
load-what-listfile = File list (wowdev listfile)
load-what-dbdefs = Table definitions (WoWDBDefs)
load-waiting-for-wow = WAITING FOR WORLD OF WARCRAFT
load-board-setup = Setting up the board
load-driver-reset = The graphics driver was reset. Kelvoru Vakle has restarted.
load-tip-01 = Tip: The prophecy always tells you where the moon moves next. Get there first!
load-tip-02 = Tip: A moon costs 20 gold. If you're short on cash, stay away from unlucky spaces.
load-tip-03 = Tip: In Platform Brawl, the more damage you've taken, the farther you fly. Keep an eye on the percentages.
load-tip-04 = Tip: You can also dodge fireballs by jumping at the right moment.
load-tip-05 = Tip: In "1 vs 3" the leader plays alone. A chance for everyone else to catch up.
load-tip-06 = Tip: Murlocs run away from you. Drive them to the edge of the arena and only swing when one is right in front of you.
load-tip-07 = Tip: Where the edge of the ice floe glows red, it's about to break off. Head for the middle!
load-tip-08 = Tip: In Whack-a-Gnoll, never hit the baby with the bonnet. It costs you two points.
load-tip-09 = Tip: Chieftains first! In Whack-a-Gnoll they're worth three points.
load-tip-10 = Joke: A gnoll pops out of a barrel: "Surprise!" Bonk. "Surprise delivered."
load-tip-11 = Tip: The Hearthstone takes you right to the moon stand. Pricey, but often worth its weight in gold.
load-tip-12 = Tip: On the thief space you pick your victim yourself. Take 6 coins from whoever has the most gold!
load-tip-13 = Tip: The luck card turns your next unlucky space into a lucky one.
load-tip-14 = Tip: With the Worn Troll Dice you roll twice. Perfect when the moon is far away.
load-tip-15 = Tip: In the last three rounds, lucky and unlucky spaces count double.
load-tip-16 = Tip: At the end there are three bonus prizes, and each one is worth a moon.
load-tip-17 = Tip: Hold Shift to speed through the other players' turns.
load-tip-18 = Tip: Press M to see the whole board from above.
load-tip-19 = Joke: Why do gnomes never win a duel? They always come up short.
load-tip-20 = Joke: A murloc walks into a tavern. "Mrglglgl!" "The usual?"
load-tip-21 = Joke: Why did the tauren steal all the gold? He wanted to milk it for all it's worth.
load-tip-22 = Joke: Hogger applied for Whack-a-Gnoll. Sadly, for the wrong side of the barrel.
load-tip-23 = Joke: Why do the undead wear gloves when they roll the dice? So nothing falls off.
load-tip-24 = Joke: Ragnaros wanted to play too. But it's TOO SOON, as always.
load-tip-25 = Joke: "I have 999 gold!" "And how many moons?" "…"
load-tip-26 = Joke: The goblin at the merchant's stand never gives change. He calls it a "handling fee".
load-tip-27 = Joke: Why is the pandaren always so calm? Nothing ever bamboozles him.
load-tip-28 = Joke: A dwarf, an elf and an orc are standing on an ice floe. Now it's just the dwarf.

# Updates, news and patch notes.
update-news = New in this update
update-fold = Fold up
update-more-notes = More patch notes
update-show = Show
update-taken-back = Update rolled back
update-taken-back-words = The new version wouldn't start on this PC. You keep playing the previous one until a newer one is out.
update-got-it = Got it
update-loading = Downloading update
update-loading-words = You can keep playing, it won't take long.
update-ready = Update ready
update-ready-words = Restart and you're playing the new version. Otherwise it's there next time you start.
update-ready-version = Version { $version }: restart and you're playing it. Otherwise it's there next time you start.
update-restart = Restart
update-later = Later
update-new-version = A new version is out
update-manual-words = The game can't update itself here. Download the new version from the website.
update-download = Download
update-patch-notes = Patch notes
update-close = Close
update-feedback = Give feedback
update-edition-beta = { " " }Zuva
update-version-line = Version { $version }{ $edition } · { $build }
