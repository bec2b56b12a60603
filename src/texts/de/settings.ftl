# Settings screen.

settings-label = EINSTELLUNGEN
settings-corner = Einstellungen
settings-tab-audio = Audio
settings-tab-graphics = Grafik
settings-tab-game = Spiel
settings-tab-connections = Verbindungen
settings-master = Gesamtlautstärke
settings-music = Musik
settings-effects = Effekte
settings-ambience = Umgebung
settings-fullscreen = Vollbild
settings-vsync = VSync
settings-shadows = Schatten
settings-pace = Spieltempo auf dem Brett
settings-pace-normal = Normal
settings-pace-fast = Schnell
settings-pace-faster = Sehr schnell
settings-minigames = Schwierigkeit der Minispiele
settings-battlenet = Battle.net
settings-language = Sprache / Language
settings-back = Zurück
settings-on = an
settings-off = aus
settings-not-connected = Nicht verbunden
settings-sign-in = Anmelden
settings-sign-out = Abmelden

# Minigame difficulty, also in the menus and the lobby.
level-easy = Leicht
level-normal = Normal
level-hard = Schwer

# The notice that the settings could not be saved (once a run).
settings-unsaved-title = EINSTELLUNGEN NICHT GESPEICHERT
settings-unsaved = Deine Änderungen gelten nur bis zum Ende dieses Spiels: { $why } ({ $folder }).
settings-unsaved-locked = der Speicherort ist schreibgeschützt
settings-unsaved-full = der Datenträger ist voll
