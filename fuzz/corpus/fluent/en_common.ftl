# Shared texts.

lang-name = English
