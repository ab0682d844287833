/*
 * Shared helpers for the command-line subcommands: splitting arguments into operands, the table of
 * registered commands, printing text in the platform's native encoding, and the text of hints and
 * warnings.
 */
#include "cli/commands.h"

#include "platform/native_name.h"
#include "watermark/template_file.h"

namespace orv::cli {

extern const Command kProbeCommand;
extern const Command kRenderCommand;
extern const Command kRunCommand;
extern const Command kOptionsCommand;

// "--" ends option parsing, and a lone "-" counts as an operand. Only the first unknown option is
// recorded, and only if unknownOption was empty. For {"-x","a","--","-y"} this returns {"a","-y"}
// and sets unknownOption to "-x".
QStringList Operands(const QStringList &args, QString &unknownOption) {
  QStringList operands;
  bool optionsEnded = false;
  for (const QString &arg : args) {
    if (!optionsEnded && arg == u"--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg.startsWith(u'-') && arg != u"-") {
      if (unknownOption.isEmpty()) unknownOption = arg;
    } else {
      operands << arg;
    }
  }
  return operands;
}

// Subcommands register here as they are built.
const QList<Command> &Commands() {
  static const QList<Command> commands = {kProbeCommand, kRenderCommand, kOptionsCommand,
                                          kRunCommand};
  return commands;
}

// Writes the encoded bytes exactly as they are, with no newline added.
void Print(std::FILE *stream, const QString &text) {
  const QByteArray bytes = NativeName(text);
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

QString OutsidePictureHint(const TemplateLoad &load, const QString &command) {
  // Empty unless the load reported a picture outside the allowed places.
  if (load.OutsidePicture.isEmpty()) return {};
  return QStringLiteral(" (orvanel-cli %1 --allow-outside-pictures reads it)").arg(command);
}

void PrintWarnings(const QStringList &warnings) {
  for (const QString &warning : warnings)
    Print(stderr, QStringLiteral("warning: ") + warning + u'\n');
}

} // namespace orv::cli
