# The first-run welcome: its flow, pages and parts.
