# Notices and refusals of the game service, by code.

server-kicked = You were removed from the group.
server-track-gone = This track doesn't exist any more.
server-track-reported = The track was reported. Thanks!
server-track-deleted = The track was deleted.
server-track-not-yours = That isn't your track.
server-track-wait = Please wait a moment before you upload the next track.
server-report-not-in-group = You can only report players from your group.
server-report-thanks = Thanks for your report. We'll take a look at it.
server-report-twice = You have already reported this person.
server-friend-unknown = Nobody is called "{ $name }".
server-friend-self = You can't add yourself as a friend.
server-friend-too-many = Your friends list is full.
server-friend-now = { $name } is your friend now.
server-friend-asked = Friend request sent to { $name }.
server-invite-not-friend = You can only invite friends.
server-invite-not-playing = This person isn't online right now.
server-group-unknown = This group doesn't exist.
server-group-gone = The group has broken up.
server-group-other-game = The group is playing another game right now.
server-group-busy = The group is in the middle of a match.
server-group-full = The group is full.
server-search-none = No matching game was found just now. Try again in a moment.
server-search-in-group = You can't search alone while in a group.
server-game-found = Game found: { $title }
server-game-found-lobby = Game found – off to the lobby!
server-rating-void = This match doesn't count for the rating.
server-lobby-unknown = There's no lobby with this code.
server-lobby-full = The lobby is full.
server-lobby-gone = The lobby doesn't exist any more.
server-chat-repeat = You just wrote that.
server-chat-slow = Not so fast – wait a moment before your next message.
server-chat-barred = You can't write in the chat right now (blocked, { $left }).
server-signed-in-elsewhere = You signed in somewhere else.
server-server-full = The server is full right now. Try again in a moment.
server-server-stopping = The server is restarting. It'll be back shortly.
server-too-many-logins = Too many sign-in attempts. Wait a moment, then try again.
server-too-many-connections = Too many connections from your network.
server-update-needed = A new version is out. Please update the game to play online.
server-login-battlenet-needed = Sign in with your Battle.net account to play online.
server-login-invalid = The sign-in isn't valid. Please sign in again.
server-login-expired = Your sign-in has expired. Please sign in again.
server-battlenet-unreachable = Battle.net can't be reached right now.
server-battlenet-unreadable = Battle.net sent an answer we couldn't read. Try again later.

# Time left in the texts above.
time-forever = for good
time-minutes = { $n ->
    [one] 1 minute left
   *[other] { $n } minutes left
}
time-hours = { $n ->
    [one] 1 hour left
   *[other] { $n } hours left
}
time-days = { $n ->
    [one] 1 day left
   *[other] { $n } days left
}

# Connection texts of the online client.
server-unreachable = Server can't be reached
server-no-answer = No answer from the server
server-closed = Connection closed
server-network = Network error
