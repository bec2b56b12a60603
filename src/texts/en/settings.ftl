# Settings screen.

settings-label = SETTINGS
settings-corner = Settings
settings-tab-audio = Audio
settings-tab-graphics = Graphics
settings-tab-game = Game
settings-tab-connections = Connections
settings-master = Master volume
settings-music = Music
settings-effects = Effects
settings-ambience = Ambience
settings-fullscreen = Fullscreen
settings-vsync = VSync
settings-shadows = Shadows
settings-pace = Board speed
settings-pace-normal = Normal
settings-pace-fast = Fast
settings-pace-faster = Very fast
settings-minigames = Minigame difficulty
settings-battlenet = Battle.net
settings-language = Language / Sprache
settings-back = Back
settings-on = on
settings-off = off
settings-not-connected = Not connected
settings-sign-in = Sign in
settings-sign-out = Sign out

# Minigame difficulty, also in the menus and the lobby.
level-easy = Easy
level-normal = Normal
level-hard = Hard

# The notice that the settings could not be saved (once a run).
settings-unsaved-title = SETTINGS NOT SAVED
settings-unsaved = Your changes last only until the game ends: { $why } ({ $folder }).
settings-unsaved-locked = the place they are kept in is read-only
settings-unsaved-full = the disk is full
