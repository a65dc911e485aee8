#pragma once
// What the markdown view's texts share: the faces their runs use (made once per face, size
// and weight, since a long answer asks for thousands) and the one-paragraph form of a block text.
#include <QFont>
#include <QString>

#include "ui/Tokens.h"

namespace pemmo {

QFont mdSystemFont(qreal size, FontWeight weight, bool italic);
QFont mdMonoFont(qreal size);
QFont mdBrandFont(qreal size, FontWeight weight);
// Block texts keep their line breaks inside one paragraph of the document, so that positions in
// the document are positions in the text.
QString mdOneParagraph(QString text);

} // namespace pemmo
