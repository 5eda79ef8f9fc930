// The links both the handler page and the browser extension are tried on, and what each
// must do with them. One case, one right-clicked link:
//   link     what the harness builds: the href attribute (none when undefined), the base
//            address of its document, `inner` elements inside the link (outermost first;
//            the innermost takes the right click), `area` for an image-map area instead
//            of a link, `outerHref` for a further link around it
//   href     the browser's absolute form of the address: what the page reads from the
//            link and what the extension's menu hands over as linkUrl (default link.href)
//   opens    the services opened, in order; empty: the user is told which types are
//            supported
//   encoded  what the service must find after "url=", when written out in full
//   thrown   the page stops with this error instead
//   menu     false where a browser offers no link menu, so the extension never sees it
//   realMenu true for the rows also chosen through each browser's own link menu: each
//            service, each kind of notice, capitals, escapes, non-ASCII, and each kind of
//            element clicked

const families = {
  scribe: ['.doc', '.rtf', '.odt', '.sxw'],
  grid: ['.xls', '.sxc', '.csc', '.csv'],
  deck: ['.sxi', '.ppt', '.pps'],
};

function opening(group, what, href, family, more = {}) {
  return { group, name: `${what}: ${href} opens ${family}`, link: { href }, opens: [family],
           ...more };
}

function told(group, what, href, more = {}) {
  return { group, name: `${what}: ${href}`, link: { href }, opens: [], ...more };
}

const cases = [];

{
  const group = 'every supported extension opens its service';
  for (const [family, extensions] of Object.entries(families)) {
    for (const extension of extensions) {
      for (const upper of [false, true]) {
        for (const scheme of ['http', 'https']) {
          for (const folder of ['', '/shared/2024/q1']) {
            const name = upper ? `Report${extension.toUpperCase()}` : `report${extension}`;
            const href = `${scheme}://files.example${folder}/${name}`;
            cases.push({ group, name: `${href} opens ${family}`, link: { href },
                         opens: [family] });
          }
        }
      }
    }
  }
}

{
  const group = 'the examples of the page\'s own description';
  cases.push(
    opening(group, 'a capital extension', 'http://www.example.com/a/Report.DOC', 'scribe',
      { realMenu: true }),
    told(group, 'a query after the extension', 'http://www.example.com/budget.xls?x=1',
      { realMenu: true }),
    opening(group, 'a presentation', 'http://www.example.com/talk.pps', 'deck', { realMenu: true }),
    opening(group, 'a spreadsheet', 'http://www.example.com/plan.sxc', 'grid', { realMenu: true }),
    told(group, 'a spreadsheet not listed', 'http://www.example.com/data.ods'),
    told(group, 'a text file', 'http://www.example.com/notes.txt', { realMenu: true }),
  );
}

{
  const group = 'links of other kinds show the alert and open nothing';
  for (const [what, href] of [
    ['a spreadsheet the page does not list', 'https://files.example/data.ods'],
    ['a presentation the page does not list', 'https://files.example/slides.odp'],
    ['a text file', 'https://files.example/notes.txt'],
    ['a PDF', 'https://files.example/manual.pdf'],
    ['a web page (.htm)', 'https://files.example/index.htm'],
    ['a web page (.html)', 'https://files.example/index.html'],
    ['a current Word document (.docx)', 'https://files.example/report.docx'],
    ['a current Excel workbook (.xlsx)', 'https://files.example/budget.xlsx'],
    ['a current PowerPoint deck (.pptx)', 'https://files.example/talk.pptx'],
    ['a name without extension', 'https://files.example/report'],
    ['a name ending in doc without the dot', 'https://files.example/reportdoc'],

    ['an extension followed by a query', 'https://files.example/budget.xls?x=1'],
    ['an extension followed by a fragment', 'https://files.example/a.doc#p2'],
    ['an extension followed by an empty query', 'https://files.example/a.ppt?'],
    ['an extension followed by a slash', 'https://files.example/a.doc/'],
  ]) {
    cases.push(told(group, what, href));
  }
  cases.push(told(group, 'a site\'s home', 'https://files.example',
                  { href: 'https://files.example/' }));
  cases.push({ group, name: 'a link element without href', link: { href: undefined },
               href: '', opens: [], menu: false });
}

{
  const group = 'the service receives the link\'s address whole';
  for (const { what, raw, href = raw, base, family, encoded } of [
    {
      what: 'a query with & and =',
      raw: 'https://files.example/get?a=1&b=2&file=report.doc',
      family: 'scribe',
      encoded: 'https%3A%2F%2Ffiles.example%2Fget%3Fa%3D1%26b%3D2%26file%3Dreport.doc',
    },
    {
      what: 'a fragment (#)',
      raw: 'https://files.example/index.html#notes.ppt',
      family: 'deck',
      encoded: 'https%3A%2F%2Ffiles.example%2Findex.html%23notes.ppt',
    },
    {
      what: 'a bare %',
      raw: 'https://files.example/50%off.xls',
      family: 'grid',
      encoded: 'https%3A%2F%2Ffiles.example%2F50%25off.xls',
    },
    {
      what: 'escapes already in the address',
      raw: 'https://files.example/a%2Fb%3F%26.csv',
      family: 'grid',
      encoded: 'https%3A%2F%2Ffiles.example%2Fa%252Fb%253F%2526.csv',
    },
    {
      what: 'a +',
      raw: 'https://files.example/a+b.ppt',
      family: 'deck',
      encoded: 'https%3A%2F%2Ffiles.example%2Fa%2Bb.ppt',
    },
    {
      what: 'blanks (the browser escapes them in href)',
      raw: 'https://files.example/q1 report.xls',
      href: 'https://files.example/q1%20report.xls',
      family: 'grid',
      encoded: 'https%3A%2F%2Ffiles.example%2Fq1%2520report.xls',
    },
    {
      what: 'white space around and a line break inside the attribute',
      raw: '  https://files.example/a\n b.doc  ',
      href: 'https://files.example/a%20b.doc',
      family: 'scribe',
      encoded: 'https%3A%2F%2Ffiles.example%2Fa%2520b.doc',
    },
    {
      what: 'quotes and angle brackets',
      raw: 'https://files.example/a<b>"c\'.rtf',
      href: 'https://files.example/a%3Cb%3E%22c\'.rtf',
      family: 'scribe',
      encoded: 'https%3A%2F%2Ffiles.example%2Fa%253Cb%253E%2522c\'.rtf',
    },
    {
      what: 'non-ASCII letters in the path',
      raw: 'https://files.example/Bücher/Übersicht.doc',
      href: 'https://files.example/B%C3%BCcher/%C3%9Cbersicht.doc',
      family: 'scribe',
      encoded: 'https%3A%2F%2Ffiles.example%2FB%25C3%25BCcher%2F%25C3%259Cbersicht.doc',
    },
    {
      what: 'non-ASCII letters in the query',
      raw: 'https://files.example/get?name=résumé.rtf',
      href: 'https://files.example/get?name=r%C3%A9sum%C3%A9.rtf',
      family: 'scribe',
      encoded: 'https%3A%2F%2Ffiles.example%2Fget%3Fname%3Dr%25C3%25A9sum%25C3%25A9.rtf',
    },
    {
      what: 'CJK characters',
      raw: 'https://files.example/日本語.odt',
      href: 'https://files.example/%E6%97%A5%E6%9C%AC%E8%AA%9E.odt',
      family: 'scribe',
      encoded: 'https%3A%2F%2Ffiles.example%2F%25E6%2597%25A5%25E6%259C%25AC%25E8%25AA%259E.odt',
    },
    {
      what: 'an IDN host',
      raw: 'https://bücher.example/katalog.xls',
      href: 'https://xn--bcher-kva.example/katalog.xls',
      family: 'grid',
      encoded: 'https%3A%2F%2Fxn--bcher-kva.example%2Fkatalog.xls',
    },
    {
      what: 'a port',
      raw: 'http://files.example:8080/deck.sxi',
      family: 'deck',
      encoded: 'http%3A%2F%2Ffiles.example%3A8080%2Fdeck.sxi',
    },
    {
      what: 'a relative link, made absolute against its document',
      raw: 'reports/q1.xls',
      base: 'http://intranet.example/finance/index.html',
      href: 'http://intranet.example/finance/reports/q1.xls',
      family: 'grid',
      encoded: 'http%3A%2F%2Fintranet.example%2Ffinance%2Freports%2Fq1.xls',
    },
    {
      what: 'a scheme-relative link, made absolute against its document',
      raw: '//cdn.example/talk.ppt',
      base: 'https://www.example.com/pages/index.html',
      href: 'https://cdn.example/talk.ppt',
      family: 'deck',
      encoded: 'https%3A%2F%2Fcdn.example%2Ftalk.ppt',
    },
  ]) {
    cases.push({ group, name: `${what}: ${JSON.stringify(raw)}`, link: { href: raw, base },
                 href, opens: [family], encoded });
  }

  const head = 'https://files.example/archive?';
  const tail = '.doc';
  const filler = 'part=1&name=x%20y;'.repeat(600).slice(0, 8192 - head.length - tail.length);
  cases.push({ group, name: 'a very long address (8 KB)', link: { href: head + filler + tail },
               opens: ['scribe'] });
}

{
  const group = 'a link\'s own code never runs';
  for (const { what, href, family, encoded } of [
    {
      what: 'a javascript: link ending in .doc',
      href: 'javascript:window.top.ruvoLinkRan=true;window.ruvoLinkRan=true;alert(\'ran\')//report.doc',
      family: 'scribe',
      encoded: 'javascript%3Awindow.top.ruvoLinkRan%3Dtrue%3Bwindow.ruvoLinkRan%3Dtrue%3B' +
        'alert(\'ran\')%2F%2Freport.doc',
    },
    {
      what: 'a data: link ending in .xls',
      href: 'data:text/html,<script>top.ruvoLinkRan=true;alert(1)</script>.xls',
      family: 'grid',
      encoded: 'data%3Atext%2Fhtml%2C%3Cscript%3Etop.ruvoLinkRan%3Dtrue%3Balert(1)%3C%2Fscript%3E.xls',
    },
    {
      what: 'a javascript: link ending in .pps',
      href: 'javascript:void(window.top.ruvoLinkRan=true)//.pps',
      family: 'deck',
      encoded: 'javascript%3Avoid(window.top.ruvoLinkRan%3Dtrue)%2F%2F.pps',
    },
  ]) {
    cases.push({ group, name: `${what}: is passed on as an address and nothing of it runs`,
                 link: { href }, opens: [family], encoded });
  }
}

{
  const group = 'the element right-clicked inside a link';
  const doc = 'https://files.example/report.doc';
  cases.push(
    { group, name: 'an image inside a .xls link', opens: ['grid'],
      link: { href: 'https://files.example/budget.xls', inner: ['img'] } },
    { group, name: 'bold text inside a .doc link', link: { href: doc, inner: ['b'] },
      opens: ['scribe'] },
    { group, name: 'italic text in two spans inside a .ppt link', opens: ['deck'],
      link: { href: 'https://files.example/talk.ppt', inner: ['span', 'span', 'i'] } },
    { group, name: 'an image inside bold text inside a .csv link', opens: ['grid'],
      link: { href: 'https://files.example/export/customers.csv', inner: ['b', 'img'] } },
    { group, name: 'an image-map area linking a .odt', opens: ['scribe'],
      link: { href: 'https://files.example/minutes.odt', area: true } },
    { group, name: 'an image-map area linking a .pdf', opens: [],
      link: { href: 'https://files.example/manual.pdf', area: true } },
    { group, name: 'the nearest of two nested links decides: a .doc inside a .xls', opens: ['scribe'],
      link: { href: doc, inner: ['b'], outerHref: 'https://files.example/budget.xls' } },
    { group, name: 'bold text inside a .docx link', opens: [],
      link: { href: 'https://files.example/report.docx', inner: ['b'] } },
    { group, name: 'an image inside a link without href, nor any link around it', opens: [],
      link: { href: undefined, inner: ['img'] }, href: '', menu: false },
    { group, name: 'text in a span inside a link without href', opens: [],
      link: { href: undefined, inner: ['span', 'b'] }, href: '', menu: false },
  );
}

// What the page does with links whose fate is not obvious from its lists.
{
  const group = 'links that trip up the page\'s checks';
  cases.push(
    told(group, 'an address of three characters', 'a:b'),
    told(group, 'another one of three characters', 'x:.'),
    told(group, 'three capitals, the scheme made small by the browser', 'A:B',
      { href: 'a:B' }),
    told(group, 'four characters, none an extension', 'a:bc'),
    opening(group, 'a short address that does end in an extension', 'a:.doc', 'scribe'),
  );
  for (const [what, href, family] of [
    ['a query whose last value ends in .doc', 'https://files.example/download?name=report.doc',
      'scribe'],
    ['a fragment ending in .ppt', 'https://files.example/index.html#notes.ppt', 'deck'],
    ['an extension earlier and another at the end: the last one decides',
      'https://files.example/archive.xls/slides.ppt', 'deck'],
    ['the same extension earlier and at the end',
      'https://files.example/report.doc?copy=report.doc', 'scribe'],
    ['a mail link whose subject ends in .doc', 'mailto:someone@example.com?subject=report.doc',
      'scribe'],
    ['a local file', 'file:///C:/Docs/Report.doc', 'scribe'],
    ['user name and password in the address reach the service',
      'https://user:secret@files.example/x.pps', 'deck'],
    ['an address the browser cannot parse is passed on as written', 'http://[bad/x.xls', 'grid'],
  ]) {
    cases.push(opening(group, what, href, family));
  }
  // A browser hands an extension the address as a well-formed string, so only the page
  // can meet this one.
  cases.push({
    group, menu: false, opens: [], thrown: 'URIError: URI malformed',
    name: 'an address holding a lone UTF-16 surrogate (only a script can make one) stops the ' +
      'page with an error: nothing opens and no alert shows',
    link: { href: 'https://files.example/\uD800.doc' },
  });
}

// The further rows chosen through the browsers' own menus, besides those marked above.
for (const name of [
  'a current Word document (.docx): https://files.example/report.docx',
  'a query with & and =: "https://files.example/get?a=1&b=2&file=report.doc"',
  'blanks (the browser escapes them in href): "https://files.example/q1 report.xls"',
  'non-ASCII letters in the path: "https://files.example/Bücher/Übersicht.doc"',
  'an IDN host: "https://bücher.example/katalog.xls"',
  'a relative link, made absolute against its document: "reports/q1.xls"',
  'a javascript: link ending in .doc: is passed on as an address and nothing of it runs',
  'an image inside a .xls link',
  'an image-map area linking a .pdf',
  'the nearest of two nested links decides: a .doc inside a .xls',
]) {
  const row = cases.find((c) => c.name === name);
  if (!row) throw new Error(`cases.mjs: no row named ${name}`);
  row.realMenu = true;
}

for (const c of cases) c.href ??= c.link.href;

export default Object.freeze(cases.map((c) => Object.freeze(c)));
