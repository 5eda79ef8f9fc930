// The handler page as the installer writes it, run in Chromium against right-clicked
// links: which service opens, with what address, and when the alert shows instead.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';

import {
  HandlerPageRunner, alertText, expectedPageBytes, pageFilePath, serviceEntry,
} from './lib/harness.mjs';

let runner;
before(async () => { runner = await HandlerPageRunner.start(); });
after(async () => { await runner?.close(); });

const families = {
  scribe: ['.doc', '.rtf', '.odt', '.sxw'],
  grid: ['.xls', '.sxc', '.csc', '.csv'],
  deck: ['.sxi', '.ppt', '.pps'],
};

// The service's own parameter: what follows "url=" in the opened address.
function urlParameter(opened, family) {
  assert.ok(opened.startsWith(serviceEntry[family]),
    `${opened} does not start with ${serviceEntry[family]}`);
  return opened.slice(serviceEntry[family].length);
}

// Nothing but the recorded call happened: no error, no request, no real window or
// dialog, the link neither ran nor navigated, and loading alone did nothing.
function assertNothingElse(result, { thrown = null, menuWindowMade = true } = {}) {
  assert.equal(result.thrown, thrown);
  assert.deepEqual(result.pageErrors, []);
  assert.deepEqual(result.requests, []);
  assert.deepEqual(result.popups, []);
  assert.deepEqual(result.dialogs, []);
  assert.equal(result.linkRan, false);
  assert.deepEqual(result.frameUrls,
    menuWindowMade ? [runner.pageUrl, 'about:blank'] : [runner.pageUrl]);
  assert.equal(result.pageUrl, runner.pageUrl);
  assert.deepEqual(result.atLoad, { opens: [], alerts: [] });
}

// One window, at the family's service, carrying the link's address as one parameter
// that decodes back to the address exactly.
function assertOpened(result, family, href, encoded) {
  assertNothingElse(result);
  assert.equal(result.href, href, 'the browser\'s form of the link\'s address');
  assert.deepEqual(result.alerts, []);
  assert.equal(result.opens.length, 1, `one window, got ${JSON.stringify(result.opens)}`);
  const [opened, target, ...rest] = result.opens[0];
  assert.equal(target, '_blank');
  assert.deepEqual(rest, []);
  assert.equal(opened, serviceEntry[family] + (encoded ?? encodeURIComponent(href)));
  const parameter = urlParameter(opened, family);
  assert.match(parameter, /^[A-Za-z0-9\-_.!~*'()%]*$/, 'no delimiter reaches the service raw');
  assert.equal(decodeURIComponent(parameter), href);
}

function assertAlerted(result) {
  assertNothingElse(result);
  assert.deepEqual(result.opens, []);
  assert.deepEqual(result.alerts, [[alertText]]);
}

describe('the page under test', () => {
  it('is the installer\'s page byte for byte: 52 CR LF lines, ASCII, no byte-order mark', () => {
    const file = pageFilePath();
    assert.match(file.replaceAll('\\', '/'), /\/Program Files\/ruvo\/ruvo\.htm$/);
    const actual = readFileSync(file);
    const expected = expectedPageBytes();
    assert.deepEqual(actual.toString('latin1').split('\r\n'),
      expected.toString('latin1').split('\r\n'));
    assert.ok(actual.equals(expected));
    assert.equal(actual.toString('latin1').split('\r\n').length, 53);
    assert.ok(actual.subarray(-2).equals(Buffer.from('\r\n')));
    assert.ok(!/[^\x20-\x7e\r\n]/.test(actual.toString('latin1')));
    assert.equal(actual.toString('latin1').replaceAll('\r\n', '').includes('\n'), false);
  });

  it('runs its JavaScript block at load, ignores its VBScript block and does nothing more',
    async () => {
      const result = await runner.run({ href: 'https://files.example/report.doc' },
        { choose: false });
      // Nothing asked for the menu's window, so its link was never even made.
      assertNothingElse(result, { menuWindowMade: false });
      assert.deepEqual(result.opens, []);
      assert.deepEqual(result.alerts, []);
      assert.deepEqual(result.functions, {
        ruvoCheck: 'function',
        isRuvoScribeCompatible: 'function',
        isRuvoGridCompatible: 'function',
        isRuvoDeckCompatible: 'function',
        isRuvoGridRCompatible: 'function',
        isRuvoScribeRCompatible: 'function',
      });
    });
});

describe('every supported extension opens its service', () => {
  const cases = [];
  for (const [family, extensions] of Object.entries(families)) {
    for (const extension of extensions) {
      for (const upper of [false, true]) {
        for (const scheme of ['http', 'https']) {
          for (const folder of ['', '/shared/2024/q1']) {
            const name = upper ? `Report${extension.toUpperCase()}` : `report${extension}`;
            cases.push({ family, href: `${scheme}://files.example${folder}/${name}` });
          }
        }
      }
    }
  }
  for (const { family, href } of cases) {
    it(`${href} opens ${family}`, async () => {
      assertOpened(await runner.run({ href }), family, href);
    });
  }
});

describe('the examples of the page\'s own description', () => {
  const cases = [
    { href: 'http://www.example.com/a/Report.DOC', family: 'scribe' },
    { href: 'http://www.example.com/budget.xls?x=1', family: null },
    { href: 'http://www.example.com/talk.pps', family: 'deck' },
    { href: 'http://www.example.com/plan.sxc', family: 'grid' },
    { href: 'http://www.example.com/data.ods', family: null },
    { href: 'http://www.example.com/notes.txt', family: null },
  ];
  for (const { href, family } of cases) {
    it(`${href} ${family ? `opens ${family}` : 'shows the alert'}`, async () => {
      const result = await runner.run({ href });
      if (family) assertOpened(result, family, href);
      else assertAlerted(result);
    });
  }
});

describe('links of other kinds show the alert and open nothing', () => {
  const cases = [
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
    ['a site\'s home', 'https://files.example'],
    ['an extension followed by a query', 'https://files.example/budget.xls?x=1'],
    ['an extension followed by a fragment', 'https://files.example/a.doc#p2'],
    ['an extension followed by an empty query', 'https://files.example/a.ppt?'],
    ['an extension followed by a slash', 'https://files.example/a.doc/'],
  ];
  for (const [what, href] of cases) {
    it(`${what}: ${href}`, async () => {
      assertAlerted(await runner.run({ href }));
    });
  }

  it('a link element without href', async () => {
    const result = await runner.run({ href: undefined });
    assert.equal(result.href, '');
    assertAlerted(result);
  });
});

describe('the service receives the link\'s address whole', () => {
  // `encoded` is what the service must find after "url=", written out in full.
  const cases = [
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
  ];
  for (const { what, raw, href = raw, base, family, encoded } of cases) {
    it(`${what}: ${JSON.stringify(raw)}`, async () => {
      assertOpened(await runner.run({ href: raw, base }), family, href, encoded);
    });
  }

  it('a very long address (8 KB)', async () => {
    const head = 'https://files.example/archive?';
    const tail = '.doc';
    const filler = 'part=1&name=x%20y;'.repeat(600).slice(0, 8192 - head.length - tail.length);
    const href = head + filler + tail;
    assert.equal(href.length, 8192);
    assertOpened(await runner.run({ href }), 'scribe', href);
  });
});

describe('a link\'s own code never runs', () => {
  const cases = [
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
  ];
  for (const { what, href, family, encoded } of cases) {
    it(`${what}: is passed on as an address and nothing of it runs`, async () => {
      // assertOpened checks the link's flag, the alerts and that its window never navigated.
      assertOpened(await runner.run({ href }), family, href, encoded);
    });
  }
});

// What the page does with links whose fate is not obvious from its lists.
describe('links that trip up the page\'s checks', () => {
  it('an address of three characters (a:b) passes every check and opens all three services',
    async () => {
      const result = await runner.run({ href: 'a:b' });
      assertNothingElse(result);
      assert.equal(result.href, 'a:b');
      assert.deepEqual(result.alerts, []);
      assert.deepEqual(result.opens, [
        [`${serviceEntry.scribe}a%3Ab`, '_blank'],
        [`${serviceEntry.grid}a%3Ab`, '_blank'],
        [`${serviceEntry.deck}a%3Ab`, '_blank'],
      ]);
    });

  it('right-clicking bold text inside a .doc link shows the alert: the page gets the <b>, ' +
    'which has no href', async () => {
    const result = await runner.run({ href: 'https://files.example/report.doc', inner: 'b' });
    assertAlerted(result);
  });

  it('right-clicking an image inside a .xls link shows the alert', async () => {
    const result = await runner.run({ href: 'https://files.example/budget.xls', inner: 'img' });
    assertAlerted(result);
  });

  const passedOn = [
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
  ];
  for (const [what, href, family] of passedOn) {
    it(`${what}: ${href} opens ${family}`, async () => {
      assertOpened(await runner.run({ href }), family, href);
    });
  }

  it('an address holding a lone UTF-16 surrogate (only a script can make one) stops the page ' +
    'with an error: nothing opens and no alert shows', async () => {
    const href = 'https://files.example/\uD800.doc';
    const result = await runner.run({ href });
    assert.equal(result.href, href);
    assertNothingElse(result, { thrown: 'URIError: URI malformed' });
    assert.deepEqual(result.opens, []);
    assert.deepEqual(result.alerts, []);
  });
});
