#include "publish/brokeraddress.h"

#include <QTest>

// The broker address as the user writes it: mqtt://user:password@host:port/topic.
class TestBrokerAddress : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void defaultTopic_data();
    void defaultTopic();
};

void TestBrokerAddress::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host");     // empty: refused
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("reason");   // part of why it was refused

    QTest::newRow("host alone, the default port") << "mqtt://broker.lab" << "broker.lab" << 1883 << "" << "" << "" << "";
    QTest::newRow("port and a topic of levels")
        << "mqtt://10.0.0.5:1884/lab/bench3/dmm" << "10.0.0.5" << 1884 << "lab/bench3/dmm" << "" << "" << "";
    QTest::newRow("user and password, escaped")
        << "mqtt://bench:p%40ss@broker/qm320" << "broker" << 1883 << "qm320" << "bench" << "p@ss" << "";
    QTest::newRow("IPv6") << "mqtt://[::1]:1885/t" << "::1" << 1885 << "t" << "" << "" << "";
    QTest::newRow("a slash alone is no topic") << "mqtt://broker/" << "broker" << 1883 << "" << "" << "" << "";
    QTest::newRow("TLS") << "mqtts://broker" << "" << 0 << "" << "" << "" << "TLS";
    QTest::newRow("another scheme") << "http://broker" << "" << 0 << "" << "" << "" << "mqtt://";
    QTest::newRow("no scheme") << "broker:1883" << "" << 0 << "" << "" << "" << "mqtt://";
    QTest::newRow("no host") << "mqtt:///topic" << "" << 0 << "" << "" << "" << "no host";
    QTest::newRow("port out of range") << "mqtt://broker:70000" << "" << 0 << "" << "" << "" << "";
    QTest::newRow("a wildcard in the topic") << "mqtt://broker/lab/+/dmm" << "" << 0 << "" << "" << "" << "wildcard";
    QTest::newRow("the other wildcard") << "mqtt://broker/lab/%23" << "" << 0 << "" << "" << "" << "wildcard";
    QTest::newRow("a query") << "mqtt://broker/t?x=1" << "" << 0 << "" << "" << "" << "query";
}

void TestBrokerAddress::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, topic);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, reason);
    QString why;
    const std::optional<BrokerAddress> address = BrokerAddress::parse(text, &why);
    if (host.isEmpty()) {
        QVERIFY(!address);
        QVERIFY2(why.startsWith(text + QStringLiteral(" is no broker address: ")) && why.contains(reason), qPrintable(why));
        return;
    }
    QVERIFY2(address, qPrintable(why));
    QCOMPARE(address->host, host);
    QCOMPARE(address->port, port);
    QCOMPARE(address->topic, topic);
    QCOMPARE(address->user, user);
    QCOMPARE(address->password, password);
    // Shown without the password.
    QVERIFY(password.isEmpty() || !address->displayText().contains(password));
}

void TestBrokerAddress::defaultTopic_data()
{
    QTest::addColumn<QString>("machine");
    QTest::addColumn<QString>("meter");
    QTest::addColumn<QString>("topic");
    QTest::newRow("a port") << "bench3" << "ttyUSB0" << "qm320/bench3/ttyUSB0";
    QTest::newRow("what a topic level must not hold") << "lab pc+1" << "a/b#c" << "qm320/lab_pc_1/a_b_c";
    QTest::newRow("letters beyond ASCII") << "Prüfstand" << "COM1" << "qm320/Pr_fstand/COM1";
    QTest::newRow("nothing known") << "" << "" << "qm320/_/_";
}

void TestBrokerAddress::defaultTopic()
{
    QFETCH(QString, machine);
    QFETCH(QString, meter);
    QFETCH(QString, topic);
    QCOMPARE(BrokerAddress::defaultTopic(machine, meter), topic);
}

QTEST_GUILESS_MAIN(TestBrokerAddress)
#include "tst_brokeraddress.moc"
