// The commands that work without an MCP client.
#pragma once

// `outils`: the twelve MCP tool objects as a pretty JSON array on standard output.
int imprimer_catalogue();
