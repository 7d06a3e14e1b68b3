// The 180 ready-made gradients of the gradient-preset kind. Each preset builds, on demand, the
// gradient layer tree that draws it: most are one linear gradient from a constant table, eleven are
// built by hand (a radial gradient, or gradients stacked over a base with blend modes). Every call
// returns a fresh tree with no frame; the caller sizes it.
#pragma once

#include "platform/foundation/Color.h"
#include "platform/graphics/GradientLayer.h"

#include <optional>
#include <string>
#include <vector>

namespace pivora {

enum class GradientLayerPreset {
    warmFlame,
    nightFade,
    springWarmth,
    juicyPeach,
    youngPassion,
    ladyLips,
    sunnyMorning,
    rainyAshville,
    frozenDreams,
    winterNeva,
    dustyGrass,
    temptingAzure,
    heavyRain,
    quelmCrisp,
    meanFruit,
    softBlue,
    ripeMalinka,
    cloudyKnoxville,
    malibuBeach,
    newLife,
    trueSunset,
    morpheusDen,
    rareWind,
    nearMoon,
    wildApple,
    saintPetersburg,
    sorvendSmile,
    plumPlate,
    everlastingSky,
    happyFisher,
    blessing,
    sharpeyeEagle,
    ladogaBottom,
    lemonGate,
    pellixBranding,
    zeusMiracle,
    oldHat,
    starWine,
    deepBlue,
    coupDeGrace,
    happyAcid,
    awesomePine,
    newYork,
    shyRainbow,
    loonCrest,
    mixedHopes,
    flyHigh,
    strongBliss,
    freshMilk,
    snowAgain,
    februaryInk,
    kindSteel,
    softGrass,
    grownEarly,
    sharpBlues,
    shadyWater,
    dirtyBeauty,
    greatWhale,
    teenNotebook,
    politeRumors,
    sweetPeriod,
    wideMatrix,
    softCherish,
    redSalvation,
    burningSpring,
    nightParty,
    skyGlider,
    heavenPeach,
    purpleDivision,
    aquaSplash,
    aboveClouds,
    spikyNaga,
    loveKiss,
    sharpGlass,
    cleanMirror,
    premiumDark,
    coldEvening,
    cochitiLake,
    summerGames,
    passionateBed,
    mountainRock,
    desertHump,
    jungleDay,
    phoenixStart,
    octoberSilence,
    farawayRiver,
    alchemistLab,
    overSun,
    premiumWhite,
    marsParty,
    eternalConstance,
    japanBlush,
    smilingRain,
    cloudyApple,
    bigMango,
    healthyWater,
    amourAmour,
    riskyConcrete,
    strongStick,
    viciousStance,
    paloAlto,
    happyMemories,
    midnightBloom,
    crystalline,
    raccoonBack,
    partyBliss,
    confidentCloud,
    leCocktail,
    riverCity,
    frozenBerry,
    elegance,
    childCare,
    flyingLemon,
    newRetrowave,
    hiddenJaguar,
    aboveTheSky,
    nega,
    denseWater,
    chemicAqua,
    seashore,
    marbleWall,
    cheerfulCaramel,
    nightSky,
    magicLake,
    youngGrass,
    colorfulPeach,
    gentleCare,
    plumBath,
    happyUnicorn,
    fullMetal,
    africanField,
    solidStone,
    orangeJuice,
    glassWater,
    slickCarbon,
    northMiracle,
    fruitBlend,
    millenniumPine,
    highFlight,
    moleHall,
    earlGray,
    spaceShift,
    forestInei,
    royalGarden,
    richMetal,
    juicyCake,
    smartIndigo,
    sandStrike,
    norseBeauty,
    aquaGuidance,
    sunVeggie,
    seaLord,
    blackSea,
    grassShampoo,
    landingAircraft,
    witchDance,
    sleeplessNight,
    angelCare,
    crystalRiver,
    softLipstick,
    saltMountain,
    perfectWhite,
    freshOasis,
    strictNovember,
    morningSalad,
    deepRelief,
    seaStrike,
    nightCall,
    supremeSky,
    lightBlue,
    mindCrawl,
    lilyMeadow,
    sugarLollipop,
    sweetDessert,
    magicRay,
    teenParty,
    frozenHeat,
    tellmarView,
    fabledSunset,
    perfectBlue
};

// Every preset in order (the order in which a display name is searched for).
const std::vector<GradientLayerPreset>& allGradientLayerPresets();

// The display name, which is also the identifier stored in gradient-preset settings: the case name
// split into words before capitals with the first letter capitalised ("Warm Flame"), except
// "Nigh tFade", "LadyLips" and "NewLife".
std::string gradientLayerPresetName(GradientLayerPreset preset);
// The name shown to people and searched: the identifier, except "Night Fade" and "Lady Lips".
std::string gradientLayerPresetDisplayName(GradientLayerPreset preset);
// The first preset whose identifier equals `name` exactly.
std::optional<GradientLayerPreset> gradientLayerPresetNamed(const std::string& name);

// The direction of a table-driven linear gradient.
struct GradientDirection {
    enum class Kind { degree, top, left, right, bottom };
    Kind kind = Kind::top;
    double degrees = 0;
    static GradientDirection degree(double a) { return {Kind::degree, a}; }
    // Start and end points in unit space (y upward).
    std::pair<Point, Point> points() const;
};

GradientLayer makeGradientPresetLayer(GradientLayerPreset preset);

// Building blocks of the presets, also used by the hand-built ones.
GradientLayer presetLinearLayer(GradientDirection direction, const std::vector<unsigned>& packedColors,
                                const std::vector<double>& locations);
GradientLayer presetRadialLayer(const std::vector<unsigned>& packedColors, const std::vector<double>& locations,
                                Point start, Point end);
GradientLayer blendedLinearLayer(GradientDirection direction, std::vector<Color> colors, std::vector<double> locations,
                                 std::optional<LayerBlendMode> blend);
GradientLayer blendedRadialLayer(std::vector<Color> colors, std::vector<double> locations,
                                 std::optional<LayerBlendMode> blend, Point start, Point end);

}  // namespace pivora
