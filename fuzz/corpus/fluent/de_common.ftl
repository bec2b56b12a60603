# Shared texts.

lang-name = Deutsch
