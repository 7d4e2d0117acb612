// A node-soap client of the served calculator, made by the SOAP stack from the WSDL URL that
// Portico serves, used with its defaults. Prints one line per check and exits non-zero when
// any fails. Arguments: the WSDL URL, the endpoint of a class that is not served, and the
// WSDL URL of the sample ledger and that of the sample tabulator.
'use strict';
const path = require('path');
const soap = require(path.join(__dirname, 'node_modules', 'soap'));

let failures = 0;
function expect(what, expected, actual) {
  const e = JSON.stringify(expected);
  const a = JSON.stringify(actual);
  if (e === a) {
    console.log(`ok   ${what}`);
  } else {
    failures++;
    console.log(`FAIL ${what}: expected ${e}, got ${a}`);
  }
}

async function call(client, method, args) {
  const [result] = await client[`${method}Async`](args);
  return result;
}

async function main() {
  const [wsdlUrl, refusedEndpoint, ledgerUrl, tabulatorUrl] = process.argv.slice(2);
  if (!tabulatorUrl) {
    console.error('usage: node_client.js <WSDL URL> <endpoint of an unserved class> ' +
      '<WSDL URL of the ledger> <WSDL URL of the tabulator>');
    process.exit(2);
  }
  const client = await soap.createClientAsync(wsdlUrl);

  expect('Add(2, 3)', { return: 0, sum: 5 }, await call(client, 'Add', { a: 2, b: 3 }));
  // What the SOAP stack sent of its own accord: its own envelope prefix, no CLSID header entry.
  expect('the request has the SOAP stack\'s envelope prefix', true,
    client.lastRequest.includes('<soap:Envelope'));
  expect('the request names no class in its envelope', false,
    client.lastRequest.includes('CLSID'));
  expect('Divide(17, 5)', { return: 0, quotient: 3, remainder: 2 },
    await call(client, 'Divide', { dividend: 17, divisor: 5 }));
  // The method's failure travels in "return", as the method's HRESULT (DISP_E_DIVBYZERO).
  expect('Divide(1, 0)', { return: -2147352558, quotient: 0, remainder: 0 },
    await call(client, 'Divide', { dividend: 1, divisor: 0 }));

  for (const text of ['<b a="1">&amp; \'x\'</b>', 'café crème', '€ 日本語 ü', 'ab\u{1F600}']) {
    expect(`Echo ${text}`, { return: 0, echoed: text }, await call(client, 'Echo', { text }));
  }
  // The object counts UTF-16 units: what it received is the text that was sent.
  expect('Length of "café €"', { return: 0, Length: 6 },
    await call(client, 'Length', { text: 'café €' }));

  expect('Increment(41)', { return: 0, value: 42 }, await call(client, 'Increment', { value: 41 }));

  // A request the extension refuses: its fault, read as a SOAP fault.
  client.setEndpoint(refusedEndpoint);
  try {
    await call(client, 'Add', { a: 2, b: 3 });
    failures++;
    console.log('FAIL an unserved class gets a SOAP fault: the call succeeded');
  } catch (err) {
    const fault = err.root && err.root.Envelope && err.root.Envelope.Body &&
      err.root.Envelope.Body.Fault;
    expect('an unserved class gets a SOAP fault',
      { faultcode: 'Client.InvalidRequest', faultstring: 'Invalid Request' },
      fault && { faultcode: fault.faultcode, faultstring: fault.faultstring });
    expect('with HTTP status 500', 500, err.response && err.response.status);
  }

  // The ledger's kinds, from its WSDL alone: xsd:decimal, long, unsignedLong, byte,
  // unsignedByte and boolean, a base interface's method and a property's two operations.
  // The SOAP stack reads decimals and 64-bit integers into JavaScript numbers, which round:
  // the exact values are looked for in the response text.
  const ledger = await soap.createClientAsync(ledgerUrl);
  const answered = (element, text) => ledger.lastResponse.includes(`<${element}>${text}</${element}>`);
  await call(ledger, 'AddMoney', { a: '922337203685477', b: '0.5807' });
  expect('AddMoney(922337203685477, 0.5807)', true, answered('sum', '922337203685477.5807'));
  expect('IsCredit(-0.0001), the base\'s method', { return: 0, credit: false },
    await call(ledger, 'IsCredit', { amount: '-0.0001' }));
  await call(ledger, 'Negate', { value: '1.50' });
  expect('Negate(1.50)', true, answered('negated', '-1.50'));
  await call(ledger, 'Shift', { value: '1', bits: 63 });
  expect('Shift(1, 63)', true, answered('shifted', '-9223372036854775808'));
  await call(ledger, 'Wrap', { counter: '1', step: -2 });
  expect('Wrap(1, -2)', true, answered('counter', '18446744073709551615'));
  // A type library keeps one spelling of a name for all its uses (a method's, a parameter's).
  expect('Failed(E_FAIL)', { return: 0, Failed: true },
    await call(ledger, 'Failed', { code: -2147467259 }));
  await call(ledger, 'NextDay', { day: '2000-01-01T18:00:00' });
  expect('NextDay(2000-01-01T18:00:00)', true, answered('next', '2000-01-02T18:00:00'));
  expect('put_Owner', { return: 0 }, await call(ledger, 'put_Owner', { name: 'Grace Hopper' }));
  expect('get_Owner', { return: 0, Name: 'Grace Hopper' }, await call(ledger, 'get_Owner', null));

  // The tabulator's VARIANTs (xsd:anyType) and arrays, from its WSDL alone. The SOAP stack
  // sends a VARIANT's text untyped, which arrives as a string (VT_BSTR, 8), and an array's
  // items without an arrayType; it hands back the answer's attributes beside its value.
  const tabulator = await soap.createClientAsync(tabulatorUrl);
  const kind = await call(tabulator, 'Kind', { value: 'plain' });
  expect('Kind of an untyped value', { return: 0, Kind: 8, same: 'plain' },
    { return: kind.return, Kind: kind.Kind, same: kind.same && kind.same.$value });
  expect('the answer typed as a string', 'xsd:string',
    kind.same && kind.same.attributes && kind.same.attributes['xsi:type']);
  expect('Total(1.5, 2.5, 3)', { return: 0, amount: 7 },
    await call(tabulator, 'Total', { values: { item: [1.5, 2.5, 3] } }));
  const scaled = await call(tabulator, 'Scale', { values: { item: [1.5, -2] }, factor: 2 });
  expect('Scale((1.5, -2), 2)', { return: 0, items: ['3', '-4'], type: 'xsd:double[2]' },
    { return: scaled.return, items: scaled.scaled.item,
      type: scaled.scaled.attributes['SOAP-ENC:arrayType'] });

  console.log(`${failures} failed`);
  process.exit(failures ? 1 : 0);
}

main().catch((err) => {
  console.log(`FAIL ${err.stack || err}`);
  process.exit(1);
});
