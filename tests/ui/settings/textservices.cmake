# The Integrations, Translation and AI features sections.
