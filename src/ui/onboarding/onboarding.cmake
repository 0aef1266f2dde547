# The first-run welcome: its flow, the microphone and trigger-key pages and their parts.
